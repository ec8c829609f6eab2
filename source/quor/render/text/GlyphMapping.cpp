// A run's characters to glyphs: shaped when its script or features need it and its face
// has OpenType layout, else one by one through the character map, with the f-ligatures of
// the built-in machine; object runs get one placeholder glyph.
#include <algorithm>

#include "core/StateMachine.h"
#include "render/font/Font.h"
#include "render/text/ClusterMap.h"
#include "render/text/LanguageOptions.h"
#include "render/text/LineBreakHelper.h"
#include "render/text/OpenTypeFeatures.h"
#include "render/text/Shaping.h"
#include "render/text/TextSteps.h"

namespace quor {

// Both are defined elsewhere and called by the two global functions below.
void createScriptCache();
void destroyScriptCache();

namespace {

// Returns a reference so that the global functions can set the pointer. It is read without a lock,
// so set-up must finish before runs are mapped and teardown must wait until mapping has ended.
// While null, no built-in ligatures are formed.
StateMachine *&ligatureMachine()
{
    static StateMachine *machine = nullptr;
    return machine;
}

const uint32_t kLigatureFeatures = 0x810;  // clig and liga
const uint32_t kLigaBit = 1u << 11;

// Resets every field, so nothing remains from the glyph that used the slot before.
void zeroGlyph(GlyphRecord &glyph) { glyph = GlyphRecord(); }

// One character to one glyph of the font.
void mapOne(TextLayout &layout, int32_t character, int32_t glyphIndex, FontInstance *font, int32_t &firstMissing,
            int32_t &lastMissing)
{
    CharRecord &record = layout.chars()[character];
    GlyphRecord &glyph = layout.glyphs()[glyphIndex];
    zeroGlyph(glyph);
    glyph.glyphId = font ? font->getGlyphIndex(static_cast<char32_t>(record.codePoint)) : 0;
    // Glyph 0 means that the font lacks the character. The object replacement character isn't
    // reported, since it stands for an object and not for text.
    if (glyph.glyphId == 0 && static_cast<char32_t>(record.codePoint) != kObjectReplacement) {
        // Characters come in ascending order, so the first hit fixes the start and each later one
        // moves the end; -1 means none.
        if (firstMissing < 0) firstMissing = character;
        lastMissing = character;
    }
    record.glyphIndex = glyphIndex;
    record.flags |= kCharClusterStart | kCharClusterEnd;
    glyph.charIndex = character;
}

// The result belongs to the face; null when the run has no font instance or no face.
const FontFeatureSupport *featureSupportOf(const TextRun &run)
{
    FontInstance *instance = run.getFontInstance();
    Font *face = instance ? instance->getFont() : nullptr;
    return face ? &face->getFeatureSupport() : nullptr;
}

}  // namespace

void initTextLayoutGlobals()
{
    createScriptCache();
    LineBreakHelper::createPool();
    // A repeated call keeps the existing machine instead of leaking it, though the two calls above
    // run each time.
    if (ligatureMachine()) return;
    StateMachine *machine = new StateMachine(0);
    struct Sequence {
        int32_t symbols[3];
        int32_t length;
        int32_t result;
    };
    const Sequence sequences[] = {{{'f', 'i'}, 2, 0xFB01},
                                  {{'f', 'l'}, 2, 0xFB02},
                                  {{'f', 'f'}, 2, 0xFB00},
                                  {{'f', 'f', 'i'}, 3, 0xFB03},
                                  {{'f', 'f', 'l'}, 3, 0xFB04}};
    // Only length symbols are passed, so the padding of the two-letter entries isn't part of their
    // sequence.
    for (const Sequence &s : sequences) machine->add(s.symbols, s.symbols + s.length, s.result);
    ligatureMachine() = machine;
}

void destroyTextLayoutGlobals()
{
    destroyScriptCache();
    delete ligatureMachine();
    // Null lets a later initTextLayoutGlobals build the machine again.
    ligatureMachine() = nullptr;
    LineBreakHelper::destroyPool();
}

// Adds the ligature features the face offers to the run's mask, and answers true when liga is
// still absent, so that the built-in machine may step in. If the face offers 0x800 the answer is
// false; if it offers just 0x10 the mask gains that bit and the answer is true.
bool chooseLigatures(TextLayout &layout, size_t r)
{
    if (r >= layout.runs().size()) return true;
    TextRun &run = layout.runs()[r];
    const FontFeatureSupport *support = featureSupportOf(run);
    if (!support) return (run.featureMask & kLigaBit) == 0;
    const ScriptOptions *script = ScriptOptions::find(run.scriptItem ? run.scriptItem->script : 0);
    uint32_t offered = support->featuresFor(script, languageOfRun(run));
    run.featureMask |= offered & kLigatureFeatures;
    return (run.featureMask & kLigaBit) == 0;
}

// The run's firstGlyph must be set beforehand; lastGlyph is the result. Missing characters are
// reported as a range that can also enclose characters the font has.
void mapRunGlyphs(TextLayout &layout, size_t r, int32_t &firstMissing, int32_t &lastMissing, bool ligatures)
{
    firstMissing = lastMissing = -1;
    if (r >= layout.runs().size()) return;
    TextRun &run = layout.runs()[r];
    if (run.kind == TextRun::kUnresolved) run.resolveStyle(false);
    int32_t charCount = static_cast<int32_t>(std::min<size_t>(layout.chars().size(), INT32_MAX));
    if (run.firstChar < 0 || run.lastChar >= charCount || run.lastChar < run.firstChar || run.firstGlyph < 0) {
        // One less than firstGlyph marks an empty glyph range.
        run.lastGlyph = run.firstGlyph - 1;
        return;
    }
    std::vector<CharRecord> &chars = layout.chars();
    if (run.kind != TextRun::kText) {
        if (!layout.reserveGlyphArraySize(run.firstGlyph + 1)) return;
        GlyphRecord &glyph = layout.glyphs()[run.firstGlyph];
        zeroGlyph(glyph);
        glyph.glyphId = 1;
        // All the object's characters form one cluster on the placeholder, so it can't be divided;
        // the flags below also make it a single word.
        assignCluster(run.lastChar, run.firstGlyph, chars.data(), layout.glyphs().data(), run.firstChar,
                      run.firstGlyph);
        for (int32_t i = run.firstChar; i <= run.lastChar; ++i) chars[i].flags = 0;
        chars[run.firstChar].flags |= kCharClusterStart | kCharWordStart;
        chars[run.lastChar].flags |= kCharClusterEnd | kCharWordEnd;
        run.lastGlyph = run.firstGlyph;
        return;
    }
    FontInstance *font = run.getFontInstance();
    Font *face = font ? font->getFont() : nullptr;
    const ScriptItem *script = run.scriptItem ? run.scriptItem : &ScriptItem::empty();
    bool complex = (script->flags & ScriptOptions::kComplex) != 0;
    bool rightToLeft = (script->flags & ScriptOptions::kRightToLeft) != 0;
    TransformMap &map = layout.transformMap();
    // Right-to-left runs don't take this path, even with features set, and go through the
    // character map below.
    if ((complex || run.featureMask != 0) && face && face->hasOpenTypeLayout() && !rightToLeft) {
        Shaper &shaper = Shaper::forThread();
        shaper.attach(layout);
        int32_t last = shaper.shapeRun(run.firstChar, run.lastChar, run.firstGlyph, run);
        if (!layout.reserveGlyphArraySize(last + 1)) {
            run.lastGlyph = run.firstGlyph - 1;
            return;
        }
        // The arrays' addresses are taken after the reservation, which may move the glyphs.
        shaper.copyGlyphs(chars.data(), run.firstChar, run.lastChar, layout.glyphs().data(), run.firstGlyph, last,
                          firstMissing, lastMissing);
        run.lastGlyph = last;
        return;
    }
    bool transformed = map.isActive();
    // Under a transform the count comes from the map's records, so the map must belong to this run
    // alone: "Straße" upper-cased has 7 records, and from glyph 10 it ends at 16. Without one, a
    // glyph per character is the upper bound, as ligatures only use fewer.
    int32_t needed = transformed ? run.firstGlyph + static_cast<int32_t>(map.records.size()) - 1
                                 : run.firstGlyph + (run.lastChar - run.firstChar);
    if (!layout.reserveGlyphArraySize(needed + 1)) {
        run.lastGlyph = run.firstGlyph - 1;
        return;
    }
    std::vector<GlyphRecord> &glyphs = layout.glyphs();
    int32_t g = run.firstGlyph;
    if (transformed) {
        for (int32_t i = run.firstChar; i <= run.lastChar; ++i) {
            int32_t from = map.transformedIndex(i);
            int32_t to = map.transformedIndex(i + 1);
            int32_t k = from >= 0 && to >= from ? to - from : 0;
            // A character the transform removed gets no glyph, and g stays for the next one.
            if (k == 0) {
                chars[i].glyphIndex = -1;
                continue;
            }
            for (int32_t j = 0; j < k; ++j) zeroGlyph(glyphs[g + j]);
            if (k == 1) {
                glyphs[g].charIndex = i;
                chars[i].glyphIndex = g;
            } else {
                // One character with several results, such as "ß" as "SS", becomes a split cluster
                // over k glyphs.
                assignCluster(i, g, chars.data(), glyphs.data(), i, g + k - 1);
            }
            chars[i].flags |= kCharClusterStart | kCharClusterEnd;
            for (int32_t j = 0; j < k; ++j) {
                char32_t c = static_cast<char32_t>(map.records[from + j].codePoint);
                glyphs[g + j].glyphId = font ? font->getGlyphIndex(c) : 0;
                if (glyphs[g + j].glyphId == 0) {
                    if (firstMissing < 0) firstMissing = i;
                    lastMissing = i + k - 1;
                }
            }
            g += k;
        }
        run.lastGlyph = g - 1;
        return;
    }
    const StateMachine *machine = ligatures ? ligatureMachine() : nullptr;
    int32_t i = run.firstChar;
    while (i <= run.lastChar) {
        if (!machine) {
            mapOne(layout, i++, g++, font, firstMissing, lastMissing);
            continue;
        }
        const CharRecord *position = &chars[i];
        int32_t result = machine->match(position, chars.data() + run.lastChar + 1);
        // match moves position past the characters it took. At least one is counted, so the loop
        // always advances.
        int32_t consumed = std::max<int32_t>(1, static_cast<int32_t>(position - &chars[i]));
        if (result != 0) {
            int32_t glyph = font ? font->getGlyphIndex(static_cast<char32_t>(result)) : 0;
            if (glyph != 0) {
                zeroGlyph(glyphs[g]);
                glyphs[g].glyphId = glyph;
                // For "ffi" three characters share the single glyph for U+FB03, and the cluster
                // flags go on the first and the last of them.
                assignCluster(i + consumed - 1, g, chars.data(), glyphs.data(), i, g);
                chars[i].flags |= kCharClusterStart;
                chars[i + consumed - 1].flags |= kCharClusterEnd;
                ++g;
                i += consumed;
            } else {
                // The font lacks the ligature, so only the first character is mapped and matching
                // resumes at the next. "ffi" without U+FB03 can thus still become "f" and the "fi"
                // ligature.
                mapOne(layout, i++, g++, font, firstMissing, lastMissing);
            }
            continue;
        }
        // Characters the machine passed without a result are mapped one by one, with no new match
        // started among them.
        for (int32_t end = i + consumed; i < end; ++i) mapOne(layout, i, g++, font, firstMissing, lastMissing);
    }
    // With ligatures this lies below the reserved bound, so the next free glyph follows from
    // lastGlyph and not from the array's size.
    run.lastGlyph = g - 1;
}

}  // namespace quor
