// The paragraph set-up, the line state and the glyph measures of TextLayout, and the run
// operations lines use.
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "render/container/TextLayout.h"
#include "render/container/TextLine.h"
#include "render/text/ClusterMap.h"
#include "render/text/LanguageOptions.h"
#include "render/text/LineBreakHelper.h"
#include "services/Services.h"

namespace quor {

using namespace quorsdk;

namespace {

// Only the first characters decide whether no-break spaces are meant as plain spaces.
const size_t kSpaceSampleLength = 2000;

// Prepares a paragraph for line filling and keeps its runs and glyph advances in step with style
// changes. setParagraph copies the text and reads the paragraph's options, while the runs are
// built only when getRuns is first called. Later changes are noted by markForRestyle and carried
// out by the next getRuns, either as a full rebuild of the text analysis or as a new measure of
// the runs. Runs, characters and glyphs refer to each other by index, so whatever changes one
// mapping has to bring the others along. The width functions at the end only read the advances
// left by these steps.
SymbolID symbolOf(const __RenderPropertyList &style, SymbolID id, SymbolID defaultValue)
{
    PropertyValue value = style.getProperty(id);
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : defaultValue;
}

// Cuts off the fraction, so 2.7 gives 2. Missing, non-numeric and non-finite values give 0, and
// the clamp keeps the cast within the range of int32_t, outside which it would be undefined.
int32_t wholeNumberOf(const __RenderPropertyList &style, SymbolID id)
{
    PropertyValue value = style.getProperty(id);
    if (!value.isNumeric()) return 0;
    float number = value.getFloat();
    if (!std::isfinite(number)) return 0;
    return static_cast<int32_t>(std::max(-1e9f, std::min(number, 1e9f)));
}

bool sameProperty(const __RenderPropertyList &a, const __RenderPropertyList &b, SymbolID id)
{
    PropertyValue left = a.getProperty(id);
    PropertyValue right = b.getProperty(id);
    // Each string is read through its own list's table, so strings are compared by their text and
    // not by their stored values. Two strings that both yield no text count as equal.
    if (left.isString() && right.isString()) {
        const char *l = left.getCString(a.getStringTable());
        const char *r = right.getCString(b.getStringTable());
        return (!l && !r) || (l && r && std::strcmp(l, r) == 0);
    }
    return left == right;
}

// The parent chain of the list holds the other one (or is it).
bool chainHolds(const RenderPropertyListPtr &list, const __RenderPropertyList *other)
{
    // The step limit ends the walk even if the chain should loop.
    int32_t steps = 0;
    for (RenderPropertyListPtr at = list; at && steps < 100000; at = at->getParent(), ++steps)
        if (at.get() == other) return true;
    return false;
}

// A margin as a whole number; 0 when it is not finite.
int32_t wholeMargin(float margin)
{
    if (!std::isfinite(margin)) return 0;
    return static_cast<int32_t>(std::max(-1e9f, std::min(margin, 1e9f)));
}

}  // namespace

// Runs.

TextRun::TextRun(const RenderPropertyListPtr &runStyle, const LanguageSettings *language, int32_t first, int32_t last)
    : TextRun(runStyle, first, last)
{
    // Without language settings the run keeps its default options and has no hyphenation
    // dictionary from here.
    if (!language) return;
    languageOptions = language->getEntry();
    hyphenationDictionary = language->getHyphenationDictionary();
}

// Copies style, language and measures but not the glyph range, which has to be set with
// setGlyphRange or updateGlyphRange before the run's glyphs are used.
TextRun::TextRun(const TextRun &source, int32_t first, int32_t last)
    : style(source.style),
      featureMask(source.featureMask),
      ligaturesRefused(source.ligaturesRefused),
      line(source.line),
      languageOptions(source.languageOptions),
      hyphenationDictionary(source.hyphenationDictionary),
      hyphens(source.hyphens),
      startX(source.startX),
      ascent(source.ascent),
      endX(source.endX),
      descent(source.descent),
      scriptItem(source.scriptItem),
      baselineShift(source.baselineShift),
      firstChar(first),
      lastChar(last),
      kind(source.kind)
{
}

// Uses the same indices for glyphs as for characters, which holds only while character i maps to
// glyph i, as copyText sets it up.
void TextRun::setRange(int32_t first, int32_t last)
{
    firstChar = firstGlyph = first;
    lastChar = lastGlyph = last;
}

void TextRun::setGlyphRange(int32_t first, int32_t last)
{
    firstGlyph = first;
    lastGlyph = last;
}

// Derives the glyph range from the clusters of the run's first and last characters. If characters
// 5 and 6 share glyph 5, a run ending at 6 ends at glyph 5. Both clusters must be found, otherwise
// the old range stays whole, so it is never half updated.
void TextRun::updateGlyphRange(const TextLayout &layout)
{
    const std::vector<CharRecord> &chars = layout.chars();
    const std::vector<GlyphRecord> &glyphs = layout.glyphs();
    int32_t highChar = static_cast<int32_t>(std::min<size_t>(chars.size(), INT32_MAX)) - 1;
    int32_t highGlyph = std::min(layout.getGlyphCount(), static_cast<int32_t>(std::min<size_t>(glyphs.size(), INT32_MAX))) - 1;
    ClusterSpan first, last;
    if (clusterOfChar(firstChar, chars.data(), 0, highChar, glyphs.data(), highGlyph, first) >= 0 &&
        clusterOfChar(lastChar, chars.data(), 0, highChar, glyphs.data(), highGlyph, last) >= 0) {
        firstGlyph = first.firstGlyph;
        lastGlyph = last.lastGlyph;
    }
}

// Reads positions already stored in the glyphs, so it belongs after they have been placed. An edge
// whose glyph index is out of range keeps its earlier value.
void TextRun::measure(const TextLayout &layout, bool hyphenEnd)
{
    const std::vector<GlyphRecord> &glyphs = layout.glyphs();
    auto glyphOk = [&](int32_t g) { return g >= 0 && static_cast<size_t>(g) < glyphs.size(); };
    // The kind is tested again below, after the style has been resolved.
    if (kind == kUnresolved) resolveStyle(false);
    FontInstance *font = kind == kText ? getFontInstance() : nullptr;
    if (glyphOk(firstGlyph)) startX = glyphs[firstGlyph].x;
    if (glyphOk(lastGlyph)) {
        // The right edge is inclusive: a glyph at 10 with an advance of 8 ends at 17.
        endX = glyphs[lastGlyph].x + glyphs[lastGlyph].advance - 1.0f;
        if (hyphenEnd && font) endX += font->getHyphenWidth();
    }
    if (kind == kText) {
        ascent = font ? font->getAscent() : 0.0f;
        descent = font ? font->getDescent() : 0.0f;
    } else {
        float height = layout.getInlineBoxHeight();
        // Runs that are not text take about two thirds of the inline box as ascent, so a height of
        // 30 gives about 20.
        ascent = height * 0.6667f;
        descent = height - ascent;
    }
}

// Set-up.

TextLayout::~TextLayout()
{
    releaseLineBreakHelper();
    delete m_languageSettings;
}

// The helper goes back through its own release function, and the cleared pointer makes a second
// call harmless.
void TextLayout::releaseLineBreakHelper()
{
    if (m_lineBreakHelper) LineBreakHelper::release(m_lineBreakHelper);
    m_lineBreakHelper = nullptr;
}

// Does nothing while a helper is held. The style is brought up to date first because the helper is
// chosen by its locale.
void TextLayout::acquireLineBreakHelper()
{
    if (m_lineBreakHelper) return;
    if (m_paragraphStyle) m_paragraphStyle->checkGeneration();
    m_lineBreakHelper = LineBreakHelper::acquire(this, m_paragraphStyle ? m_paragraphStyle->getLocale() : nullptr);
}

void TextLayout::setDone(bool done)
{
    m_done = done;
    // A finished layout gives up its helper at once; setting done to false does not fetch one
    // again, which is left to getRuns and restyle.
    if (done) releaseLineBreakHelper();
}

void TextLayout::copyText(const std::u32string &text)
{
    // The limit leaves room for the spare glyph entries added below without overflowing an
    // int32_t.
    int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX / 2));
    // Many no-break spaces among the spaces: they were typed as plain spaces.
    size_t sample = std::min<size_t>(static_cast<size_t>(length), kSpaceSampleLength);
    int32_t spaces = 0, noBreak = 0;
    for (size_t i = 0; i < sample; ++i) {
        if (text[i] == 0x0020) ++spaces;
        // A no-break space counts in both totals, so the ratio below is its share of all spaces.
        if (text[i] == 0x00A0) ++spaces, ++noBreak;
    }
    // Four plain and two no-break spaces give 6 and 2, a share of 0.333, which just passes. Five
    // spaces or a single no-break space are too few to decide.
    bool plainSpaces = spaces > 5 && noBreak > 1 && static_cast<double>(noBreak) / spaces > 0.33;
    m_chars.assign(static_cast<size_t>(length), CharRecord());
    for (int32_t i = 0; i < length; ++i) {
        char32_t c = text[static_cast<size_t>(i)];
        m_chars[i].codePoint = static_cast<int32_t>(plainSpaces && c == 0x00A0 ? 0x0020 : c);
        m_chars[i].glyphIndex = i;
    }
    // One glyph for each character and a sixteenth in reserve: 160 characters get 170 entries. The
    // glyph count stays 0 here because no glyphs have been produced yet.
    m_glyphs.assign(static_cast<size_t>(length) + static_cast<size_t>(length) / 16, GlyphRecord());
    for (int32_t i = 0; i < length; ++i) m_glyphs[i].charIndex = i;
    m_glyphCount = 0;
}

void TextLayout::setParagraph(const ParagraphSource &content, const RenderPropertyListPtr &paragraphStyle,
                              float leftInset, float rightInset, SymbolID alignment)
{
    // Only the address is kept, and getRuns and restyle read from it later, so the source must
    // outlive its use by this layout.
    m_content = &content;
    copyText(content.text);
    std::string language;
    if (paragraphStyle) {
        PropertyValue value = paragraphStyle->getProperty(kSym_language);
        const char *name = value.isString() ? value.getCString(paragraphStyle->getStringTable()) : nullptr;
        if (name) language = name;
    }
    delete m_languageSettings;
    m_languageSettings = LanguageSettings::create(language.empty() ? nullptr : language.c_str());
    const StyleContext *context = paragraphStyle ? paragraphStyle->getContext() : nullptr;
    m_document = context ? context->getStyleBook() : nullptr;

    m_nextChar = 0;
    m_lineCount = 0;
    m_done = false;
    m_pendingRestyle = kNoRestyle;
    m_paragraphStyle = paragraphStyle;
    m_leftInset = leftInset;
    m_rightInset = rightInset;
    m_textAlignment = alignment;
    m_minHyphenWordLength = 0;
    m_minCharsPerLine = 0;
    m_breakAll = m_fitText = false;
    m_overflowMode = kSym_normal;
    if (paragraphStyle) {
        // Brings the style up to date before the options are read from it.
        paragraphStyle->checkGeneration();
        m_minHyphenWordLength = wholeNumberOf(*paragraphStyle, kSym_min_hyphen_word_length);
        m_minCharsPerLine = wholeNumberOf(*paragraphStyle, kSym_min_chars_per_line);
        m_breakAll = symbolOf(*paragraphStyle, kSym_word_break, kSym_normal) == kSym_break_all;
        m_fitText = symbolOf(*paragraphStyle, kSym_fit_text, kSym_auto) != kSym_auto;
        m_overflowMode = symbolOf(*paragraphStyle, kSym_text_overflow, kSym_normal);
    }
    // Comes after the style has been stored, because the helper's locale is taken from the stored
    // style.
    acquireLineBreakHelper();
}

void TextLayout::setLineContext(const LineRecord &record, Container *container)
{
    m_lineContainer = container;
    m_lineRecord = record;
}

// Turns a placed line back into a record. The top margin is taken off y and stored on its own: a
// line at 50 with a margin of 8.5 gives y 41.5 and a top margin of 8, since only the stored margin
// loses its fraction.
LineRecord TextLayout::lineRecordFromLine(const TextLine &line)
{
    LineRecord record;
    float top = line.resolveMarginTop();
    record.x = line.getLeftOffset();
    record.y = line.getTopOffset() - top;
    record.width = line.getContentWidth();
    record.height = line.getContentHeight();
    record.bottomMargin = wholeMargin(line.resolveMarginBottom());
    record.topMargin = wholeMargin(top);
    record.column = line.column;
    record.narrowed = line.narrowed;
    record.hyphenHistory = line.hyphenHistory;
    return record;
}

std::vector<TextRun> &TextLayout::getRuns()
{
    if (m_runs.empty() && m_content && !m_chars.empty()) {
        // A first build already uses the current styles, so a pending restyle is dropped.
        m_pendingRestyle = kNoRestyle;
        buildRuns(*m_content, true);
        // The helper may have been released by setDone. The analysis runs over the finished runs
        // and before the text is transformed.
        acquireLineBreakHelper();
        if (m_lineBreakHelper) m_lineBreakHelper->analyze();
        transformText();
    } else if (m_pendingRestyle != kNoRestyle && !m_runs.empty()) {
        restyle(m_pendingRestyle == kRestyleFull);
    }
    return m_runs;
}

void TextLayout::markForRestyle(bool full)
{
    // A full request replaces a lighter one, but a lighter one never weakens a full one that is
    // still waiting.
    if (full)
        m_pendingRestyle = kRestyleFull;
    else if (m_pendingRestyle == kNoRestyle)
        m_pendingRestyle = kRestyleRuns;
}

void TextLayout::restyle(bool full)
{
    // Cleared before the work starts, so a request made meanwhile is not lost.
    m_pendingRestyle = kNoRestyle;
    m_done = false;
    if (m_content) buildRuns(*m_content, false);
    // The full way starts over from the characters: mapping back to one glyph for each character,
    // advances and glyph ids cleared, then analysis and transformation as in getRuns. Preset
    // advances force it too.
    if (full || m_presetAdvances) {
        acquireLineBreakHelper();
        for (size_t i = 0; i < m_chars.size(); ++i) m_chars[i].glyphIndex = static_cast<int32_t>(i);
        for (size_t i = 0; i < m_glyphs.size(); ++i) {
            m_glyphs[i].charIndex = static_cast<int32_t>(i);
            m_glyphs[i].advance = 0;
            m_glyphs[i].glyphId = 0;
        }
        if (m_lineBreakHelper) m_lineBreakHelper->analyze();
        transformText();
        return;
    }
    // The light way keeps glyph ids and the mapping to characters; only the advances are cleared
    // and each run is formatted again with its present spacing and font.
    for (GlyphRecord &glyph : m_glyphs) glyph.advance = 0;
    for (size_t r = 0; r < m_runs.size(); ++r) {
        float wordSpacing = 0, letterSpacing = 0;
        bool kerning = false;
        spacingOf(m_runs[r], wordSpacing, letterSpacing, kerning);
        formatRun(r, wordSpacing, letterSpacing, kerning, m_runs[r].getFontInstance());
    }
}

void TextLayout::updateParagraphStyle(const RenderPropertyListPtr &paragraphStyle, int32_t start)
{
    bool differ = fontAttributesDiffer(m_paragraphStyle.get(), paragraphStyle.get());
    m_paragraphStyle = paragraphStyle;
    // A difference in font or language touches the whole text, so everything is rebuilt whatever
    // start says.
    if (differ) {
        restyle(true);
        return;
    }
    if (!paragraphStyle) return;
    for (size_t r = 0; r < m_runs.size(); ++r) {
        if (m_runs[r].lastChar < start) continue;
        // The split puts the characters from start on into the run after r, and the index moves
        // there, so the part before start keeps its parent. The reference below is taken only
        // after the split, which may move the runs in memory.
        if (m_runs[r].firstChar < start && services().fonts->splitRun(*this, r, start)) ++r;
        TextRun &run = m_runs[r];
        // A list never becomes its own ancestor.
        if (run.style && !chainHolds(paragraphStyle, run.style.get())) run.style->setParent(paragraphStyle);
    }
}

// Compares only the properties that call for a full rebuild. The same list, or two null ones, do
// not differ; one null list does.
bool TextLayout::fontAttributesDiffer(const __RenderPropertyList *a, const __RenderPropertyList *b)
{
    if (a == b) return false;
    if (!a || !b) return true;
    const SymbolID compared[] = {kSym_font_family, kSym_font_size, kSym_font_style, kSym_font_weight, kSym_language};
    for (SymbolID id : compared)
        if (!sameProperty(*a, *b, id)) return true;
    return false;
}

void TextLayout::rewindLine(int32_t first, int32_t last)
{
    --m_lineCount;
    m_nextChar += first - last;
    // There is text left to place again, so an earlier finished state must not stand.
    m_done = false;
    remeasureGlyphs(first, last);
}

void TextLayout::remeasureGlyphs(int32_t first, int32_t last)
{
    int32_t high = static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)) - 1;
    for (int32_t g = std::max(first, 0); g <= std::min(last, high); ++g) {
        m_glyphs[g].x = m_glyphs[g].y = 0;
        m_glyphs[g].advance = 0;
    }
    for (size_t r = 0; r < m_runs.size(); ++r) {
        const TextRun &run = m_runs[r];
        // Any run that overlaps the range is formatted as a whole. For glyphs 10 to 20, a run over
        // 5 to 12 is included and one over 21 to 30 is not.
        if (run.firstGlyph < 0 || run.lastGlyph < first || run.firstGlyph > last) continue;
        float wordSpacing = 0, letterSpacing = 0;
        bool kerning = false;
        spacingOf(run, wordSpacing, letterSpacing, kerning);
        formatRun(r, std::trunc(wordSpacing), std::trunc(letterSpacing), kerning, run.getFontInstance());
    }
}

// Glyph measures.

bool TextLayout::reserveGlyphArraySize(int32_t count)
{
    if (count < 0) return false;
    int64_t needed = static_cast<int64_t>(count) + 3;
    if (static_cast<int64_t>(m_glyphs.size()) >= needed) return true;
    int64_t capacity = static_cast<int64_t>(count) + count / 4 + 3;
    if (capacity > INT32_MAX || static_cast<uint64_t>(capacity) > m_glyphs.max_size()) return false;
    try {
        m_glyphs.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

float TextLayout::advanceSum(int32_t last) const
{
    // The index is inclusive: advances of 4, 5 and 6 with last 1 give 9. An index past the end
    // sums the whole array.
    if (last < 0 || m_glyphs.empty()) return 0;
    size_t end = std::min(static_cast<size_t>(last) + 1, m_glyphs.size());
    float sum = 0;
    for (size_t g = 0; g < end; ++g) sum += m_glyphs[g].advance;
    return sum;
}

// Width from start to the first place where the text may break. With a minimum of 5 characters and
// no break-all, two letters of 5 and a space of 3 that allows a break give 10, as the closing
// space is not counted.
float TextLayout::firstSegmentWidth(int32_t start) const
{
    int32_t count = static_cast<int32_t>(std::min<size_t>(m_chars.size(), INT32_MAX));
    int32_t highGlyph = std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX))) - 1;
    float width = 0;
    int32_t walked = 0;
    for (int32_t i = std::max(start, 0); i < count; ++i) {
        ++walked;
        // A cluster's advance counts once, at its last character.
        ClusterSpan span;
        clusterOfChar(i, m_chars.data(), 0, count - 1, m_glyphs.data(), highGlyph, span);
        float advance = 0;
        if (span.lastChar == i && span.lastGlyph >= 0 && span.lastGlyph <= highGlyph)
            advance = m_glyphs[span.lastGlyph].advance;
        const CharRecord &record = m_chars[i];
        bool ends = (record.flags & (kCharBreakAfter | kCharMustBreakAfter)) != 0 ||
                    ((walked >= m_minCharsPerLine || m_breakAll) && (record.flags & kCharClusterEnd) != 0);
        if (ends) {
            float with = record.codePoint != 0x0020 ? width + advance : width;
            // A break that would leave nothing, as after a leading space, does not end the
            // segment; the space is added and the walk goes on.
            if (with > 0) {
                width = with;
                break;
            }
        }
        width += advance;
    }
    // Widths under 1 are replaced by the paragraph's font size if there is a style, so an empty
    // rest still asks for some room.
    if (width >= 1.0f) return width;
    return m_paragraphStyle ? m_paragraphStyle->getFontSize() : width;
}

// Returns the width of the text on one line and, through narrowest, its widest unbreakable piece.
// The walk stops once the limit is reached, so the result can exceed it by part of a glyph.
float TextLayout::measureIntrinsicWidths(float limit, float *narrowest, bool ignoreNobreak) const
{
    int32_t glyphCount = std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)));
    if (glyphCount <= 0) {
        if (narrowest) *narrowest = 0;
        return 0;
    }
    float x = 0;
    if (!narrowest) {
        for (int32_t g = 0; g < glyphCount && x < limit; ++g) x += m_glyphs[g].advance;
        return x;
    }
    int32_t highChar = static_cast<int32_t>(std::min<size_t>(m_chars.size(), INT32_MAX)) - 1;
    // Advances of 5, 5, a breaking space of 3, then 6 and 6 give pieces of 10 and 12: narrowest is
    // 12 and the full width 25. The last piece has no break after it and is compared after the
    // loop.
    float wordStart = 0, widest = 0;
    bool stop = false;
    for (const TextRun &run : m_runs) {
        bool breakable = ignoreNobreak;
        // In a nobreak run the break flags are passed over, so its text joins the piece around it
        // unless the caller ignores nobreak.
        if (!breakable && run.style) {
            PropertyValue nobreak = run.style->getProperty(kSym_nobreak);
            breakable = !(nobreak.isBool() && nobreak.isTrue());
        }
        for (int32_t g = std::max(run.firstGlyph, 0); g <= run.lastGlyph && g < glyphCount; ++g) {
            float advance = m_glyphs[g].advance;
            x += advance;
            ClusterSpan span;
            clusterOfGlyph(g, m_chars.data(), 0, highChar, m_glyphs.data(), 0, glyphCount - 1, span);
            if (breakable && span.firstChar >= 0 && span.firstChar <= highChar &&
                (m_chars[span.firstChar].flags & (kCharBreakAfter | kCharMustBreakAfter))) {
                float word = x - wordStart;
                // White space at a break does not widen the piece before it, though it still
                // counts in the full width.
                if (u_isUWhiteSpace(static_cast<UChar32>(m_chars[span.firstChar].codePoint))) word -= advance;
                widest = std::max(widest, word);
                wordStart = x;
            }
            if (x >= limit) {
                stop = true;
                break;
            }
        }
        if (stop) break;
    }
    *narrowest = std::max(widest, x - wordStart);
    return x;
}

float TextLayout::getInlineBoxHeight() const { return static_cast<float>(m_heights.getDefault().auxHeight); }

}  // namespace quor
