/*
 * Turns the text of a paragraph into styled runs and measured glyphs. buildRuns comes first: it
 * chains the property lists, cuts the text into runs, applies the style ranges and builds the
 * height map. transformText then walks the runs in order, applies case and feature settings, maps
 * characters to glyphs, looks for fallback fonts and has formatRun set the advances. The steps
 * share the run, character, glyph and height tables of the layout. Font services and the fallback
 * can split runs midway, so runs are addressed by index and references to them are taken again
 * after such calls.
 */
#include "render/container/TextLayout.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "render/container/Container.h"
#include "render/container/LayoutState.h"
#include "render/text/LanguageOptions.h"
#include "render/text/OpenTypeFeatures.h"
#include "services/Services.h"

namespace quor {

using namespace quorsdk;

namespace {

// A boolean-like property that is off only when false or 0.
bool isSwitchedOn(const PropertyValue &value)
{
    if (value.isBool()) return value.isTrue();
    if (value.isNumeric()) return value.getFloat() != 0.0f;
    // Symbols, strings and other non-numeric values count as on; callers that want a missing
    // property to be on pass true as its default.
    return true;
}

bool hasInChain(const __RenderPropertyList &style, SymbolID id)
{
    const __PropertyList *list = style.getPropertyList().get();
    return list && list->hasProperty(id, true);
}

// Characters that never ask for a fallback font.
bool isFallbackExempt(char32_t c) { return c == kObjectReplacement || u_iscntrl(c) || u_isUWhiteSpace(c); }

SymbolID symbolOf(const __RenderPropertyList &style, SymbolID id, SymbolID defaultValue)
{
    PropertyValue value = style.getProperty(id);
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : defaultValue;
}

// Carriage return, NUL and soft hyphen: formatText gives them the invisible glyph and does not
// touch their advance.
bool isInvisibleControl(char32_t c) { return c == 0x000D || c == 0x0000 || c == 0x00AD; }

}  // namespace

// Transform map.

void TransformMap::clear()
{
    records.clear();
    offsets.clear();
    start = end = count = 0;
}

// Answers the first record of source character i. The index end + 1 is accepted too, because
// offsets holds one closing entry. With start 10, end 12 and offsets {0, 1, 3, 4}, character 12
// gives 3, 13 gives 4 (one past the last record) and 14 gives -1.
int32_t TransformMap::transformedIndex(int32_t i) const
{
    if (count == 0 || i < start || i > end + 1) return -1;
    size_t k = static_cast<size_t>(i - start);
    return k < offsets.size() ? static_cast<int32_t>(offsets[k]) : -1;
}

// The inverse lookup. The closing offset is left out of the search so that the result stays within
// start..end. With start 10 and offsets {0, 1, 3, 4}, record 2 finds the offset 3 at place 2 and
// answers 10 + 2 - 1 = 11, the character that became records 1 and 2.
int32_t TransformMap::sourceIndex(size_t k) const
{
    if (count == 0 || k >= records.size()) return -1;
    // The last character whose first transformed record is at or before k.
    auto it = std::upper_bound(offsets.begin(), offsets.begin() + count, static_cast<uint32_t>(k));
    return start + static_cast<int32_t>(it - offsets.begin()) - 1;
}

// Copies the part of the source for first..last and rebases its offsets to 0. From start 10 and
// offsets {0, 1, 3, 4}, the range 11..12 takes records 1 to 3 and gets offsets {0, 2, 3}. A range
// not wholly inside the source fails and leaves this map empty. The source must be another map,
// since this one is cleared before the source is read.
bool TransformMap::assignSubRange(const TransformMap &source, int32_t first, int32_t last)
{
    clear();
    if (source.count == 0 || first > last || first < source.start || last > source.end) return false;
    int32_t from = source.transformedIndex(first);
    int32_t to = source.transformedIndex(last + 1);
    if (from < 0 || to < from || static_cast<size_t>(to) > source.records.size()) return false;
    start = first;
    end = last;
    count = last - first + 1;
    records.assign(source.records.begin() + from, source.records.begin() + to);
    offsets.resize(static_cast<size_t>(count) + 1);
    // Runs up to and including count, which writes the closing offset that transformedIndex and a
    // later assignSubRange depend on.
    for (int32_t k = 0; k <= count; ++k) offsets[k] = static_cast<uint32_t>(source.transformedIndex(first + k) - from);
    return true;
}

// Runs.

TextRun::TextRun(const RenderPropertyListPtr &runStyle, int32_t first, int32_t last)
    : style(runStyle), firstChar(first), lastChar(last)
{
}

void TextRun::setRenderProperties(const RenderPropertyListPtr &runStyle)
{
    style = runStyle;
    // The values derived from the old style no longer hold; kUnresolved makes the next
    // resolveStyle compute them again.
    kind = kUnresolved;
}

// Derives the run's kind, hyphenation, features and baseline shift from its style. Without force a
// resolved run is left as it is, so a style edited in place needs force or setRenderProperties to
// take effect.
void TextRun::resolveStyle(bool force)
{
    if (!force && kind != kUnresolved) return;
    featureMask = 0;
    baselineShift = 0;
    if (!style) {
        kind = kText;
        return;
    }
    const __PropertyList *own = style->getPropertyList().get();
    // A width set on the run's own list makes it an inline box. The remaining text settings are
    // then skipped, and the box is never hyphenated.
    if (__PropertyList::hasLocalProperty(kSym_width, own)) {
        kind = kInlineBox;
        hyphens = kSym_none;
        return;
    }
    kind = kText;
    // Language options and dictionary are looked up when the run sets a language itself; otherwise
    // the run keeps the ones it already has.
    if (__PropertyList::hasLocalProperty(kSym_language, own)) {
        std::string code = getLanguageCode();
        char country[4] = {};
        languageOptions = LanguageOptions::find(code.c_str(), country);
        hyphenationDictionary =
            services().fonts->chooseHyphenationDictionary(languageOptions->languageId, country[0] ? country : nullptr);
    }
    // Links are never hyphenated by themselves.
    hyphens = symbolOf(*style, kSym_hyphens, kSym_auto);
    // Just the automatic setting yields to a link; a hyphens value given explicitly stays in force
    // inside links.
    if (hyphens == kSym_auto) {
        PropertyValue link = style->getProperty(kSym_link_to);
        if (link.isSymbol() && static_cast<SymbolID>(link.getPayload()) != kSym_null) hyphens = kSym_none;
    }
    PropertyValue features = style->getProperty(kSym_ot_features);
    if (features.isString()) featureMask = parseFeatureTags(features.getCString(style->getStringTable()));
    // Kerning is on when the property is missing, and its features are added to those parsed from
    // the tags, not put in their place.
    if (isSwitchedOn(style->getProperty(kSym_kerning, PropertyValue::makeTrue()))) featureMask |= kKerningFeatures;
    PropertyValue shift = style->getProperty(kSym_baseline_shift, PropertyValue::setInteger(0, kUnitNone));
    if (shift.isNumeric() && shift.getFloat() != 0.0f)
        baselineShift = resolveLengthValue(shift, LengthReference(style.get(), style->getLineHeight()));
}

FontInstance *TextRun::getFontInstance() const
{
    if (!style) return nullptr;
    style->checkGeneration();
    return style->getFontInstance();
}

std::string TextRun::getLanguageCode() const
{
    if (!style) return std::string();
    PropertyValue language = style->getProperty(kSym_language);
    if (!language.isString()) return std::string();
    const char *text = language.getCString(style->getStringTable());
    return text ? std::string(text) : std::string();
}

float TextRun::getFontSize() const
{
    FontInstance *font = getFontInstance();
    return font ? font->getFontSize() : 0.0f;
}

SymbolID TextRun::getFontStyle() const { return style ? symbolOf(*style, kSym_font_style, kSym_normal) : kSym_normal; }

SymbolID TextRun::getFontWeight() const { return style ? symbolOf(*style, kSym_font_weight, kSym_normal) : kSym_normal; }

SymbolID TextRun::getFontStretch() const
{
    return style ? symbolOf(*style, kSym_font_stretch, kSym_normal) : kSym_normal;
}

std::string TextRun::getFontFamily() const
{
    if (!style) return std::string();
    PropertyValue family = style->getProperty(kSym_font_family);
    const char *text = family.isString() ? family.getCString(style->getStringTable()) : nullptr;
    return text ? std::string(text) : std::string();
}

bool TextRun::isDocumentFont() const
{
    FontServices *fonts = services().fonts;
    std::string family = getFontFamily();
    return fonts && !family.empty() && fonts->isDocumentFontFamily(family.c_str());
}

const ScriptItem &ScriptItem::empty()
{
    static const ScriptItem none;
    return none;
}

// Linear search; the first entry wins if an index occurs twice, and null means that no object
// stands at that character.
Container *ParagraphSource::findObject(int32_t index) const
{
    for (const auto &entry : objects)
        if (entry.first == index) return entry.second;
    return nullptr;
}

// Heights.

RunHeightInfo heightsOfStyle(__RenderPropertyList &style)
{
    RunHeightInfo info;
    if (FontInstance *font = style.getFontInstance()) {
        info.ascent = font->getAscent();
        info.descent = font->getDescent();
        info.xHeight = font->getXHeight();
    }
    double lineHeight = std::floor(static_cast<double>(style.getLineHeight()) + 0.5);
    // The line height is rounded half up, so 13.5 becomes 14. The range test comes before the cast
    // because converting a NaN or a value too large for int32_t is undefined; such heights become
    // 0.
    info.lineHeight = std::isfinite(lineHeight) && std::fabs(lineHeight) < 1e9 ? static_cast<int32_t>(lineHeight) : 0;
    info.baselineStyle = symbolOf(style, kSym_baseline_style, kSym_normal);
    info.fitsFont = style.isLineHeightAuto();
    return info;
}

// An owner that is already gone does not stop the recording; a living one with recordsRunHeights
// off does. Runs without a style or without characters are skipped.
void recordRunHeights(const std::weak_ptr<TextOwnerFlags> &owner, const TextRun &run, RunHeightList &heights)
{
    std::shared_ptr<TextOwnerFlags> flags = owner.lock();
    if ((flags && !flags->recordsRunHeights) || !run.style || run.lastChar < run.firstChar) return;
    heights.replaceRange(run.firstChar, run.lastChar, heightsOfStyle(*run.style));
}

// The paragraph's own heights become the default entry, and a run gets a range of its own where
// its font metrics, line height or baseline style differ. It reads the run styles, so the style
// ranges must have been applied before.
void TextLayout::buildHeightMap(const ParagraphSource &content, __RenderPropertyList &properties)
{
    m_heights.clear();
    RunHeightInfo entry = heightsOfStyle(properties);
    entry.firstChar = 0;
    entry.lastChar = static_cast<int32_t>(std::min<size_t>(content.text.size(), INT32_MAX));
    m_heights.setDefault(entry);
    m_paragraphHeight = static_cast<float>(entry.lineHeight);
    PropertyValue height = properties.getProperty(kSym_height);
    // A set height is resolved with the paragraph's rounded line height as its reference; without
    // one the paragraph height is that line height.
    if (!height.isUnset()) m_paragraphHeight = resolveLengthValue(height, LengthReference(&properties, m_paragraphHeight));
    for (const TextRun &run : m_runs) {
        if (!run.style) continue;
        RunHeightInfo info = heightsOfStyle(*run.style);
        if (info.ascent != entry.ascent || info.descent != entry.descent || info.xHeight != entry.xHeight ||
            info.lineHeight != entry.lineHeight || info.baselineStyle != entry.baselineStyle)
            m_heights.replaceRange(run.firstChar, run.lastChar, info);
    }
}

// Preparation.

void TextLayout::setBaseProperties(const RenderPropertyListPtr &base, const RenderPropertyListPtr &second)
{
    m_base = base;
    m_second = second;
}

// Grows the glyph table on demand and treats a negative index as 0. Growing can move the table, so
// the reference must not be kept across another call.
GlyphRecord &TextLayout::glyphAt(int32_t index)
{
    size_t at = static_cast<size_t>(std::max(index, 0));
    if (at >= m_glyphs.size()) m_glyphs.resize(at + 1);
    return m_glyphs[at];
}

// With reset the text is copied again and starts as a single run; without it the run boundaries
// stay and each run gets the new base style. The content is kept by pointer, and formatText and
// formatObject read it later, so it must outlive them.
void TextLayout::buildRuns(const ParagraphSource &content, bool reset)
{
    m_content = &content;
    __LayoutState *state = content.state.get();
    RenderPropertyListPtr properties = __RenderPropertyList::create(state ? state->getBook().get() : nullptr);
    if (!properties) return;
    if (m_second) {
        // Lookups go from the new list to the second list and then to the base, so the second
        // overrides the base. This changes the parent of the second list itself.
        m_second->setParent(m_base);
        properties->setParent(m_second);
    } else {
        properties->setParent(m_base);
    }
    m_properties = properties;

    int32_t length = static_cast<int32_t>(std::min<size_t>(content.text.size(), INT32_MAX - 1));
    // Without reset the characters are copied again only when the length differs, so a caller that
    // replaced text by other text of equal length must ask for reset.
    if (reset || m_chars.size() != static_cast<size_t>(length)) copyText(content.text);
    if (reset) {
        m_runs.clear();
        // Empty text gives the run 0..-1, whose lastChar below firstChar marks it as having no
        // characters.
        m_runs.emplace_back(properties, m_languageSettings, 0, length - 1);
        SymbolID mode = content.container
                            ? content.container->getSymbolProperty(kSym_word_iteration_type, kSym_null)
                            : static_cast<SymbolID>(kSym_null);
        if (mode != kSym_model) services().fonts->resolveScripts(*this);
    } else {
        for (TextRun &run : m_runs) run.setRenderProperties(properties);
    }
    // Must follow the loop that resets the run styles, which would otherwise wipe out what the
    // ranges set.
    for (const StyleRange &range : content.ranges)
        services().fonts->applyStyleRange(*this, range.start, range.end, range.style);
    buildHeightMap(content, *properties);
    services().fonts->finishRuns(*this);
}

// Ligatures need a living owner that allows them and a style that does not switch them off. Wide
// letter spacing also rules them out, as it could not be applied inside the joined glyph: the
// limit is 5% of the font size, so at size 20 a spacing of 1 still passes and 1.5 does not.
bool TextLayout::usesLigatures(const TextRun &run) const
{
    std::shared_ptr<TextOwnerFlags> owner = m_owner.lock();
    if (!owner || !owner->ligaturesAllowed || !run.style) return false;
    if (!isSwitchedOn(run.style->getProperty(kSym_ligatures, PropertyValue::makeTrue()))) return false;
    PropertyValue spacing = run.style->getProperty(kSym_letterspacing);
    if (!spacing.isNumeric() || spacing.getFloat() <= 0.0f) return true;
    float size = run.style->getFontSize();
    return resolveLengthValue(spacing, LengthReference(run.style.get(), size)) <= 0.05f * size;
}

// Fills m_transformMap for the run at r. passMap and passMode carry the last successful case
// transform from run to run, so that a following run can reuse it.
void TextLayout::caseTransform(size_t &r, TransformMap &passMap, SymbolID &passMode)
{
    // Holds its own reference to the style, which stays valid if a service call below changes the
    // run table.
    const RenderPropertyListPtr style = m_runs[r].style;
    if (!style || (!hasInChain(*style, kSym_text_transform) && !hasInChain(*style, kSym_glyph_transform))) return;
    m_transformMap.clear();
    SymbolID mode = symbolOf(*style, kSym_text_transform, kSym_none);
    if (mode == kSym_uppercase || mode == kSym_lowercase || mode == kSym_titlecase) {
        const TextRun &run = m_runs[r];
        // If the last transform had the same mode and covers this run, its part is copied: after
        // an uppercase map for 0..9, the run 4..6 needs no new call. A run outside the map fails
        // in assignSubRange and is transformed by itself.
        if (!(passMode == mode && m_transformMap.assignSubRange(passMap, run.firstChar, run.lastChar))) {
            int32_t status = services().fonts->transformCase(*this, r, mode);
            // Success and the two warnings (default locale used, not terminated).
            if (status == 0 || status == -127 || status == -124) {
                passMap = m_transformMap;
                passMode = mode;
            } else {
                // After any other status the map may be half filled; an empty one stands for no
                // transform.
                m_transformMap.clear();
            }
        }
    }
    if (symbolOf(*style, kSym_glyph_transform, kSym_none) == kSym_small_caps) {
        services().fonts->applySmallCaps(*this, r, kSym_small_caps);
        recordRunHeights(m_owner, m_runs[r], m_heights);
    }
}

// Replaces the font of the whole run when none of its characters could be mapped. When the missing
// range is smaller than the run, the work is left to fallBackPerCharacter.
void TextLayout::fallBackForRun(size_t r, bool ligatures, int32_t firstMissing, int32_t lastMissing)
{
    TextRun &run = m_runs[r];
    if (firstMissing != run.firstChar || lastMissing != run.lastChar || run.lastChar < run.firstChar) return;
    if (run.firstChar == run.lastChar && isFallbackExempt(static_cast<char32_t>(m_chars[run.firstChar].codePoint)))
        return;
    FontServices &fonts = *services().fonts;
    std::string family;
    if (!fonts.findFallbackFamily(*this, r, family) || !run.style) return;
    // Other runs may share this style; a child list keeps the new font family from reaching them.
    if (run.style.use_count() > 1) run.style = run.style->createChild();
    if (!run.style) return;
    run.style->setProperty(kSym_font_family, PropertyValue::makeString(run.style->getStringTable(), family.c_str(),
                                                                        static_cast<int32_t>(family.size())));
    run.style->refreshFont();
    // Empties the glyph range again, as transformText does before the first mapping, so that
    // mapGlyphs starts over with the new font.
    run.lastGlyph = run.firstGlyph - 1;
    fonts.mapGlyphs(*this, r, ligatures, firstMissing, lastMissing);
}

// Finds a font for each glyph still missing and gives those characters runs of their own. The
// pieces are gathered first and split afterwards, because splitting changes the run table that the
// scan refers to. On return r is the last run made from the original one, which transformText
// needs to measure them all.
void TextLayout::fallBackPerCharacter(size_t &r)
{
    FontServices &fonts = *services().fonts;
    struct Piece {
        int32_t first;
        int32_t last;
        std::string family;
    };
    std::vector<Piece> pieces;
    const TextRun &run = m_runs[r];
    int32_t character = run.firstChar;
    for (int32_t g = run.firstGlyph; g >= 0 && g <= run.lastGlyph && static_cast<size_t>(g) < m_glyphs.size(); ++g) {
        GlyphRecord &glyph = m_glyphs[g];
        // A glyph with a negative charIndex belongs to the character of the glyph before it.
        if (glyph.charIndex >= 0) character = glyph.charIndex;
        if (glyph.glyphId != 0 || character < 0 || static_cast<size_t>(character) >= m_chars.size()) continue;
        char32_t c = static_cast<char32_t>(m_chars[character].codePoint);
        std::string family;
        int32_t found = 0;
        if (isFallbackExempt(c) || !fonts.findFallbackFamily(*this, r, c, family, found)) continue;
        glyph.glyphId = found;
        // Zero makes formatText measure the glyph with the fallback font; a nonzero advance would
        // be taken as preset.
        glyph.advance = 0;
        // Neighbouring characters with the same family share a piece, which saves splits.
        if (!pieces.empty() && pieces.back().family == family && pieces.back().last + 1 >= character)
            pieces.back().last = std::max(pieces.back().last, character);
        else
            pieces.push_back(Piece{character, character, family});
    }
    // Pieces at 3..4 and 7 of a run 0..9 leave the runs 0..2, 3..4, 5..6, 7 and 8..9, with r on
    // the last, provided every split succeeds.
    for (const Piece &piece : pieces) {
        // Cut the piece out of the run it lies in: split before it and after it.
        if (piece.first > m_runs[r].firstChar && fonts.splitRun(*this, r, piece.first)) ++r;
        bool tail = piece.last < m_runs[r].lastChar && fonts.splitRun(*this, r, piece.last + 1);
        // Taken after both splits, since either may move the runs in memory.
        TextRun &own = m_runs[r];
        if (own.style && own.style.use_count() > 1) own.style = own.style->createChild();
        if (own.style) {
            own.style->setProperty(kSym_font_family,
                                   PropertyValue::makeString(own.style->getStringTable(), piece.family.c_str(),
                                                             static_cast<int32_t>(piece.family.size())));
            own.style->refreshFont();
        }
        recordRunHeights(m_owner, own, m_heights);
        if (tail) ++r;
    }
}

// Glyph positions run on from one run to the next, so the runs must be handled in order. r may
// advance inside the body when a run is split; first remembers where the pieces to measure begin.
void TextLayout::transformText()
{
    FontServices &fonts = *services().fonts;
    TransformMap passMap;
    SymbolID passMode = 0;
    int32_t position = 0;
    m_presetAdvances = false;
    for (size_t r = 0; r < m_runs.size(); ++r) {
        size_t first = r;
        m_runs[r].firstGlyph = position;
        if (m_runs[r].kind == TextRun::kUnresolved) m_runs[r].resolveStyle(false);
        bool ligatures = false;
        m_transformMap.clear();
        if (m_runs[r].isText()) {
            caseTransform(r, passMap, passMode);
            // caseTransform takes r by reference and may leave it on another run, so the start and
            // the first glyph are set again.
            first = r;
            m_runs[r].firstGlyph = position;
            m_runs[r].ligaturesRefused = !usesLigatures(m_runs[r]);
            if (!m_runs[r].ligaturesRefused) ligatures = fonts.resolveRunFeatures(*this, r);
        } else {
            ligatures = fonts.resolveRunFeatures(*this, r);
        }
        TextRun &run = m_runs[r];
        if (run.firstChar >= 0 && static_cast<size_t>(run.firstChar) < m_chars.size())
            m_chars[run.firstChar].glyphIndex = position;
        run.lastGlyph = run.firstGlyph - 1;
        int32_t firstMissing = -1, lastMissing = -1;
        fonts.mapGlyphs(*this, r, ligatures, firstMissing, lastMissing);
        if (m_runs[r].isText()) {
            fallBackForRun(r, ligatures, firstMissing, lastMissing);
            fallBackPerCharacter(r);
        }
        // Pieces the fallback split off share the glyphs mapped for the run.
        for (size_t piece = first; piece <= r; ++piece) {
            TextRun &measured = m_runs[piece];
            if (!measured.isText()) {
                // No font or spacing is needed here: formatObject takes the advance from the box's
                // own width and left.
                formatRun(piece, 0, 0, false, nullptr);
                continue;
            }
            FontInstance *font = measured.getFontInstance();
            float wordSpacing = 0, letterSpacing = 0;
            bool kerning = false;
            spacingOf(measured, wordSpacing, letterSpacing, kerning);
            formatRun(piece, wordSpacing, letterSpacing, kerning, font);
        }
        // A run without glyphs has lastGlyph just below firstGlyph, so the position stays where it
        // was.
        position = std::max(position, m_runs[r].lastGlyph + 1);
    }
    m_glyphCount = m_runs.empty() ? 0 : std::max(0, m_runs.back().lastGlyph + 1);
}

// Measuring.

void TextLayout::spacingOf(const TextRun &run, float &wordSpacing, float &letterSpacing, bool &kerning) const
{
    wordSpacing = letterSpacing = 0;
    kerning = false;
    if (!run.style) return;
    kerning = isSwitchedOn(run.style->getProperty(kSym_kerning, PropertyValue::makeTrue()));
    LengthReference reference(run.style.get(), run.style->getFontSize());
    PropertyValue zero = PropertyValue::setInteger(0, kUnitNone);
    wordSpacing = resolveLengthValue(run.style->getProperty(kSym_wordspacing, zero), reference);
    letterSpacing = resolveLengthValue(run.style->getProperty(kSym_letterspacing, zero), reference);
}

// Entry for measuring one run; an index past the end is ignored. A run still unresolved, such as
// one whose style was just replaced, is resolved first because its kind decides the path. Without
// a font the run's own is used.
void TextLayout::formatRun(size_t r, float wordSpacing, float letterSpacing, bool kerning, FontInstance *font)
{
    if (r >= m_runs.size()) return;
    TextRun &run = m_runs[r];
    if (run.kind == TextRun::kUnresolved) run.resolveStyle(false);
    if (run.isText())
        formatText(r, font ? font : run.getFontInstance(), wordSpacing, letterSpacing, kerning);
    else
        formatObject(r);
}

// An inline box is measured only if it has exactly one glyph. Its advance is the width plus a left
// offset set on the run itself, so a width of 40 and a left of 5 give 45.
void TextLayout::formatObject(size_t r)
{
    TextRun &run = m_runs[r];
    if (run.firstGlyph < 0 || run.firstGlyph != run.lastGlyph || !run.style) return;
    Container *container = m_content ? m_content->container : nullptr;
    LengthReference reference(m_base.get(), container ? container->getContentWidth() : 0.0f);
    PropertyValue zero = PropertyValue::setInteger(0, kUnitNone);
    float advance = resolveLengthValue(run.style->getProperty(kSym_width, zero), reference);
    if (__PropertyList::hasLocalProperty(kSym_left, run.style->getPropertyList().get()))
        advance += resolveLengthValue(run.style->getProperty(kSym_left, zero), reference);
    glyphAt(run.firstGlyph).advance = advance;
}

namespace {

// The width of a space character the font has no glyph for.
float spaceWidth(char32_t c, float em, FontInstance *font, int32_t spaceGlyph)
{
    // The fixed spaces are fractions of the font size: at 12, U+2004 gives 4 and U+200A gives 1.
    // The figure and punctuation spaces instead take the font's advance for the digit 0 and the
    // full stop.
    auto advanceOf = [font](char32_t of) { return font ? font->getGlyphAdvanceX(font->getGlyphIndex(of)) : 0.0f; };
    switch (c) {
    case 0x0009:
    case 0x2001:
    case 0x2003: return em;
    case 0x2000:
    case 0x2002: return em * 0.5f;
    case 0x2004: return em / 3;
    case 0x2005: return em * 0.25f;
    case 0x2006: return em / 6;
    case 0x2007: return advanceOf(U'0');
    case 0x2008: return advanceOf(U'.');
    case 0x2009: return em * 0.2f;
    case 0x200A: return em / 12;
    case 0x202F: return em / 5;
    case 0x205F: return em * 4 / 18;
    default: return font ? font->getGlyphAdvanceX(spaceGlyph) : 0.0f;
    }
}

}  // namespace

// Sets the final advance of each glyph in the run. A nonzero advance already in a record is kept
// and the spacing is added to it, so measuring the same records twice would add the spacing twice.
void TextLayout::formatText(size_t r, FontInstance *font, float wordSpacing, float letterSpacing, bool kerning)
{
    FontServices &fonts = *services().fonts;
    const TextRun &run = m_runs[r];
    int32_t spaceGlyph = -1;
    // Looked up once, at the first glyph that needs it; without a font it is glyph 0.
    auto space = [&]() {
        if (spaceGlyph < 0) spaceGlyph = font ? font->getGlyphIndex(U' ') : 0;
        return spaceGlyph;
    };
    // A font of size 0 or less gives spaces no width.
    float em = font ? std::max(0.0f, font->getFontSize()) : 0.0f;
    int32_t character = run.firstChar;
    for (int32_t g = run.firstGlyph; g >= 0 && g <= run.lastGlyph && static_cast<size_t>(g) < m_glyphs.size(); ++g) {
        GlyphRecord &glyph = m_glyphs[g];
        if (glyph.charIndex >= 0) character = glyph.charIndex;
        if (character < 0 || static_cast<size_t>(character) >= m_chars.size()) continue;
        CharRecord &record = m_chars[character];
        char32_t c = static_cast<char32_t>(record.codePoint);
        // Letter spacing goes to characters that end a cluster, so that the parts of a cluster are
        // not pushed apart.
        bool spaced = (record.flags & kCharClusterEnd) != 0;
        if (isInvisibleControl(c)) {
            glyph.glyphId = kInvisibleGlyph;
            continue;
        }
        float advance = 0;
        float wordSpace = 0;
        if (c == kObjectReplacement) {
            record.flags |= kCharEmbeddedObject;
            if (Container *object = m_content ? m_content->findObject(character) : nullptr) {
                // An embedded object takes its outer width plus both margins, its height goes into
                // the height map, and a space glyph stands in for it.
                advance = object->getOuterWidth() + object->resolveMarginLeft() + object->resolveMarginRight();
                m_heights.setInlineHeight(character, object->getSymbolProperty(kSym_baseline_style, kSym_null),
                                          object->getContentHeight() + object->getVerticalEdgeTotal(), false);
            }
            glyph.glyphId = space();
        } else {
            // Word spacing applies to the plain and the no-break space, not to the other Unicode
            // spaces.
            if (c == 0x0020 || c == 0x00A0) {
                record.flags |= kCharWordSpace;
                wordSpace = wordSpacing;
            }
            if (glyph.glyphId == kInvisibleGlyph) {
                advance = glyph.advance;
            } else if (glyph.glyphId != 0) {
                if (u_isIDIgnorable(c) && font) {
                    int32_t id = glyph.glyphId;
                    advance = fonts.getCharAdvance(*font, id, c);
                    // getCharAdvance gets the id as a variable, and whatever it leaves there is
                    // written back to the glyph.
                    glyph.glyphId = id;
                } else if (glyph.advance == 0) {
                    advance = font ? font->getGlyphAdvanceX(glyph.glyphId) : 0.0f;
                    float kern = 0;
                    bool includesAdvance = false;
                    // Pairs are kerned within the run, as the next run may use another font. The
                    // service answers either a correction or a full advance: with an advance of
                    // 10, a correction of -1 and a full value of 9 both give 9.
                    if (kerning && font && g < run.lastGlyph && static_cast<size_t>(g) + 1 < m_glyphs.size() &&
                        fonts.getKerning(*font, glyph.glyphId, m_glyphs[g + 1].glyphId, kern, includesAdvance))
                        advance = includesAdvance ? kern : advance + kern;
                } else {
                    advance = glyph.advance;
                    m_presetAdvances = true;
                }
            } else if (u_isUWhiteSpace(c)) {
                glyph.glyphId = space();
                advance = spaceWidth(c, em, font, glyph.glyphId);
            } else {
                // Still no glyph after the fallback: the character takes the advance of the font's
                // glyph 0.
                advance = font ? font->getGlyphAdvanceX(0) : 0.0f;
            }
        }
        // With a word spacing of 2, a letter spacing of 0.5 and an advance of 5, a space that ends
        // its cluster gets 7.5.
        glyph.advance = wordSpace + (spaced ? letterSpacing : 0.0f) + advance;
    }
}

}  // namespace quor
