// Runs split by style and script, the script record cache and the drop capital's style.
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "PropertyValue.h"
#include "render/container/Container.h"
#include "render/text/ClusterMap.h"
#include "render/text/LanguageOptions.h"
#include "render/text/TextSteps.h"

namespace quor {

using namespace quorsdk;

namespace {

// Cuts a layout's runs into pieces that can carry a style or script of their own, and derives the
// drop capital's look from the paragraph's font. Script resolution walks the characters, takes a
// shared record for each script range from a locked cache and hands it to the run holding that
// range. Style ranges go through the run splitter, which keeps character and glyph ranges in step
// and gives the covered run an unshared style before properties are merged. The drop capital uses
// that same path twice, first for size and shift, then for spacing. The cache has to be created
// before records are asked for.
struct ScriptCache {
    std::shared_mutex mutex;
    std::unordered_map<int32_t, std::unique_ptr<ScriptItem>> records;
};

ScriptCache *&scriptCache()
{
    // Returned by reference, so that creating and destroying the cache can assign the pointer
    // itself.
    static ScriptCache *cache = nullptr;
    return cache;
}

// The first glyph of the part of the run that starts at the character.
int32_t glyphSplitAt(const TextLayout &layout, const TextRun &run, int32_t at)
{
    ClusterSpan span;
    clusterOfChar(at, layout.chars().data(), run.firstChar, run.lastChar, layout.glyphs().data(), run.lastGlyph, span);
    // Without a cluster the glyphs are counted one per character from the start of the run.
    if (span.firstGlyph < 0) return run.firstGlyph + (at - run.firstChar);
    // A cluster is not cut: when the character lies inside one, its glyphs stay with the earlier
    // part. With characters 3 and 4 sharing glyph 3, a split at 4 returns glyph 4.
    return span.firstChar == at ? span.firstGlyph : span.lastGlyph + 1;
}

bool glyphsMapped(const TextRun &run) { return run.firstGlyph >= 0 && run.lastGlyph >= run.firstGlyph; }

// Runs may share one style object, so a change for one run needs a child style first. The run then
// counts as unresolved.
void ownStyle(TextRun &run)
{
    if (run.style && run.style.use_count() > 1) {
        run.style = run.style->createChild();
        run.kind = TextRun::kUnresolved;
    }
}

int32_t integerOf(const __RenderPropertyList &style, SymbolID id)
{
    PropertyValue value = style.getProperty(id);
    if (!value.isNumeric()) return 0;
    float number = value.getFloat();
    // The clamp comes before the cast because converting a float outside the integer's range is
    // undefined; fractions are cut, so 2.9 gives 2.
    return std::isfinite(number) ? static_cast<int32_t>(std::max(-1e6f, std::min(number, 1e6f))) : 0;
}

}  // namespace

void createScriptCache()
{
    if (!scriptCache()) scriptCache() = new ScriptCache;
}

void destroyScriptCache()
{
    // Pointers handed out by scriptRecordFor end here, so no run may read such a record
    // afterwards.
    delete scriptCache();
    scriptCache() = nullptr;
}

const ScriptItem *scriptRecordFor(int32_t icuCode)
{
    ScriptCache *cache = scriptCache();
    if (!cache) return &ScriptItem::empty();
    {
        // Lookups of known scripts share the lock; only a miss goes on to the exclusive one.
        std::shared_lock<std::shared_mutex> lock(cache->mutex);
        auto found = cache->records.find(icuCode);
        if (found != cache->records.end()) return found->second.get();
    }
    std::unique_lock<std::shared_mutex> lock(cache->mutex);
    std::unique_ptr<ScriptItem> &slot = cache->records[icuCode];
    // Another thread may have filled the slot between the two locks, so it is tested again. A
    // filled slot is not replaced, which keeps pointers already handed out valid.
    if (!slot) {
        const ScriptOptions *entry = ScriptOptions::find(icuCode);
        slot.reset(new ScriptItem);
        slot->script = entry->icuCode;
        slot->flags = static_cast<uint32_t>(entry->flags);
    }
    return slot.get();
}

// Cutting 3..5 out of a run 0..9 leaves 0..2, 3..5 and 6..9, and the position moves up by one to
// stay on 3..5. A range that reaches outside the run changes nothing.
void splitRunTo(TextLayout &layout, size_t &position, int32_t first, int32_t last)
{
    std::vector<TextRun> &runs = layout.runs();
    if (position >= runs.size()) return;
    TextRun *run = &runs[position];
    if (first < run->firstChar || last > run->lastChar || first > last) return;
    if (first != run->firstChar) {
        TextRun head(*run, run->firstChar, first - 1);
        if (glyphsMapped(*run)) {
            // The split is looked up while the run still has its old first character and glyph, as
            // both enter the calculation.
            int32_t split = glyphSplitAt(layout, *run, first);
            head.setGlyphRange(run->firstGlyph, split - 1);
            run->firstGlyph = split;
        } else {
            head.setGlyphRange(head.firstChar, head.lastChar);
            run->setGlyphRange(first, run->lastChar);
        }
        run->firstChar = first;
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(position), head);
        // The insertion can move the vector's storage, so the pointer is fetched again, one place
        // further on.
        run = &runs[++position];
    }
    if (last != run->lastChar) {
        TextRun tail(*run, last + 1, run->lastChar);
        if (glyphsMapped(*run)) {
            int32_t split = glyphSplitAt(layout, *run, last + 1);
            tail.setGlyphRange(split, run->lastGlyph);
            run->lastGlyph = split - 1;
        } else {
            tail.setGlyphRange(tail.firstChar, tail.lastChar);
            run->setGlyphRange(run->firstChar, last);
        }
        run->lastChar = last;
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(position) + 1, tail);
        run = &runs[position];
    }
    // This happens even when nothing was cut, since the run may share its style with others.
    ownStyle(*run);
}

void applyStyleToRange(TextLayout &layout, int32_t first, int32_t last, const RenderPropertyListPtr &style)
{
    if (!style || first > last) return;
    std::vector<TextRun> &runs = layout.runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].lastChar < first) continue;
        // Relies on the runs being in text order.
        if (runs[r].firstChar > last) break;
        // The split moves r to the covered piece. For runs 0..4 and 5..9 and the range 3..6, the
        // pieces 3..4 and 5..6 are styled, and the loop ends at 7..9.
        splitRunTo(layout, r, std::max(first, runs[r].firstChar), std::min(last, runs[r].lastChar));
        TextRun &run = runs[r];
        if (!run.style) continue;
        ownStyle(run);
        run.style->mergeProperties(style->getPropertyList().get());
        run.resolveStyle(true);
    }
}

// Only a run that holds the whole range is changed, and it is not cut before first. Callers
// therefore go from left to right, so that the previous cut has made the run start at first.
void applyScript(TextLayout &layout, int32_t first, int32_t last, const ScriptItem *script)
{
    std::vector<TextRun> &runs = layout.runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        TextRun &run = runs[r];
        if (run.firstChar > first || last > run.lastChar) continue;
        if (run.lastChar > last) {
            TextRun tail(run, last + 1, run.lastChar);
            // Counts one glyph per character, without a cluster lookup: a run with characters and
            // glyphs 0..9 cut after 3 leaves glyphs 4..9 to the tail.
            tail.setGlyphRange(last + 1 - run.firstChar + run.firstGlyph, run.lastGlyph);
            run.lastChar = last;
            run.lastGlyph = tail.firstGlyph - 1;
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(r) + 1, tail);
        }
        // The earlier reference may be invalid after the insertion.
        TextRun &held = runs[r];
        if (held.style && held.style.use_count() > 1) held.style = held.style->createChild();
        held.scriptItem = script;
        return;
    }
}

void resolveScripts(TextLayout &layout)
{
    std::vector<CharRecord> &chars = layout.chars();
    int32_t count = static_cast<int32_t>(std::min<size_t>(chars.size(), INT32_MAX));
    int32_t begin = -1;
    for (int32_t i = 0; i < count; ++i) {
        // Reset for each character, because ICU functions do nothing when handed a failed status.
        UErrorCode status = U_ZERO_ERROR;
        int32_t script = uscript_getScript(chars[i].codePoint, &status);
        chars[i].script = U_FAILURE(status) ? 0 : script;
        if (begin < 0 && chars[i].script != USCRIPT_COMMON) begin = i;
    }
    if (begin < 0) return;
    int32_t current = chars[begin].script;
    // Starts at 0 rather than at begin, so leading Common characters join the first script's
    // range.
    int32_t rangeStart = 0;
    for (int32_t i = begin + 1; i < count; ++i) {
        int32_t script = chars[i].script;
        // In "ab, где" the comma and space extend the Latin range to 0..3, and Cyrillic takes
        // 4..6.
        if (script == current || script <= USCRIPT_INHERITED) continue;
        applyScript(layout, rangeStart, i - 1, scriptRecordFor(current));
        rangeStart = i;
        current = script;
    }
    // The loop closes a range only when another script begins, so the last one is closed here.
    applyScript(layout, rangeStart, count - 1, scriptRecordFor(current));
}

void dropCapOfParagraph(const TextLayout &layout, int32_t &lines, int32_t &characters)
{
    lines = characters = 0;
    const RenderPropertyListPtr &paragraph = layout.getParagraphStyle();
    if (!paragraph) return;
    lines = integerOf(*paragraph, kSym_dropcap_lines);
    characters = integerOf(*paragraph, kSym_dropcap_chars);
}

void styleDropCap(TextLayout &layout, int32_t lines, int32_t characters)
{
    std::vector<TextRun> &runs = layout.runs();
    RenderPropertyListPtr paragraph = layout.getParagraphStyle();
    if (lines < 1 || characters < 1 || !paragraph || runs.empty()) return;
    int32_t count = static_cast<int32_t>(std::min<size_t>(layout.chars().size(), INT32_MAX));
    characters = std::min(characters, count);
    FontInstance *paragraphFont = paragraph->getFontInstance();
    if (!paragraphFont || characters < 1) return;
    float lineHeight = static_cast<float>(heightsOfStyle(*paragraph).lineHeight);
    float size = paragraphFont->getCapHeight();
    float reference = size;
    // A first run within the capital may use another face, whose own height then has to be the
    // reference.
    if (runs.size() >= 2 && runs[0].lastChar - runs[0].firstChar + 1 <= characters) {
        FontInstance *runFont = runs[0].getFontInstance();
        if (runFont && std::fabs(runFont->getFontSize() - paragraphFont->getFontSize()) < 0.0001f &&
            runFont != paragraphFont) {
            int32_t glyph = runFont->getGlyphIndex(U'A');
            GlyphMetrics metrics;
            if (glyph != 0 && runFont->getGlyphMetrics(glyph, metrics) == 1001)
                reference = static_cast<float>(metrics.height);
            else
                reference = runFont->getCapHeight();
        }
    }
    // No height to scale against: the cap keeps the paragraph's style.
    if (!(reference > 0) || !std::isfinite(reference)) return;
    // With 3 lines, a line height of 20 and both heights 10, this is (2 * 20 + 10) / 10 = 5 em:
    // the capital spans two full lines plus one cap height.
    float scale = ((lines - 1) * lineHeight + size) / reference;
    float shift = 0;
    PropertyValue ownShift = paragraph->getProperty(kSym_baseline_shift, PropertyValue::setInteger(0, kUnitNone));
    if (ownShift.isNumeric() && ownShift.getFloat() != 0.0f)
        shift = resolveLengthValue(ownShift, LengthReference(paragraph.get(), lineHeight));
    // In the same example the shift becomes -40, which puts the baseline on the third line.
    shift -= (lines - 1) * lineHeight;
    RenderPropertyListPtr cap = __RenderPropertyList::create(layout.getDocument());
    if (!cap) return;
    cap->setProperty(kSym_font_size, PropertyValue::setNumber(scale, kUnitEm));
    cap->setProperty(kSym_baseline_shift, PropertyValue::setNumber(shift, kUnitNone));
    applyStyleToRange(layout, 0, characters - 1, cap);

    FontInstance *capFont = runs[0].getFontInstance();
    if (!capFont) return;
    int32_t glyph = capFont->getGlyphIndex(static_cast<char32_t>(layout.chars()[characters - 1].codePoint));
    GlyphMetrics metrics;
    capFont->computeGlyphMetrics(glyph, metrics);
    RenderPropertyListPtr spacing = __RenderPropertyList::create(layout.getDocument());
    if (!spacing) return;
    // The second term is how far the glyph's ink passes its advance. For line height 20, size 10,
    // left 1, width 30 and advance 33 the spacing is 6 - 2 = 4, which leaves 6 after the ink.
    float letterSpacing = (lineHeight - size) * 0.6f + (metrics.left + metrics.width - metrics.advance);
    spacing->setProperty(kSym_letterspacing, PropertyValue::setNumber(letterSpacing, kUnitNone));
    // Only the last character gets the spacing, so the gap follows the capital and does not open
    // inside it.
    applyStyleToRange(layout, characters - 1, characters - 1, spacing);
}

}  // namespace quor
