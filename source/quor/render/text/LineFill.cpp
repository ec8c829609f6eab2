/*
 * Fills one line of a paragraph: a cursor walks the glyphs from the line's first character, adding
 * up width and stretchable space, and the last break that fits is kept. When a word crosses the
 * available width, the walk continues into it, because its full overflow decides whether the line
 * is squeezed, the word hyphenated, or the line broken inside the word. The break and the spacing
 * capacities are separate state that must move together, so code that moves one updates the other.
 * A final step turns the capacities into justification ratios. A line taller than the page is
 * walked a second time with a height limit.
 */
#include "render/text/LineFill.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "PropertyValue.h"
#include "render/container/Container.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/text/ClusterMap.h"
#include "render/text/LineBreakHelper.h"
#include "render/text/hyphen/HyphenationSystem.h"
#include "services/Services.h"

namespace quor {

using namespace quorsdk;

namespace {

// Indexed by the lines just above that ended hyphenated (consecutive from the nearest) and
// by the hyphenated lines among the last eight.
const float kStretchByRun[9] = {1.3f, 1.4f, 1.6f, 2.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f};
const float kStretchByCount[9] = {1.3f, 1.3f, 1.3f, 1.3f, 1.5f, 1.6f, 1.7f, 1.8f, 2.5f};
// Free space is measured in font sizes here, for lines that are not justified. Each table has nine
// entries because both indexes run from 0 to 8.
const int32_t kSpaceByRun[9] = {3, 4, 5, 8, 10, 10, 10, 10, 10};
const int32_t kSpaceByCount[9] = {3, 3, 4, 4, 4, 4, 4, 4, 6};

// A justified last line stretches this much before its last word is hyphenated.
const float kLastLineStretch = 3.0f;

// The hyphenator takes no word of this many bytes or more; every character adds at least
// one byte to the word it hyphenates.
const int32_t kUnhyphenatedWordChars = 100;
// Without soft hyphens, no part of a word that the hyphenator may take (one shorter than
// the above, or the first of two parts it splits the word into) both starts before the
// character that overflowed and reaches this far past it.
const int32_t kUnhyphenatedReach = 3 * kUnhyphenatedWordChars;

// Grows by one for each glyph the walk visits on this thread and is not reset here, so a caller
// measures a fill by the difference between two readings.
thread_local uint64_t t_glyphSteps = 0;

const int32_t kSoftHyphen = 0x00AD;

// Characters that make the hyphenator take part of a word only (soft hyphens, and the
// spaces and apostrophes it splits words at).
bool splitsHyphenatedWord(int32_t c)
{
    return c == kSoftHyphen || c == ' ' || c == '\'' || (c >= 0x2018 && c <= 0x201B);
}

// Bit 0 is the nearest line above. History 0b1011 gives 2, because the clear bit 2 ends the run,
// while hyphenatedCount gives 3 for it.
int32_t hyphenatedRun(uint8_t history)
{
    int32_t count = 0;
    while (count < 8 && (history >> count) & 1) ++count;
    return count;
}

int32_t hyphenatedCount(uint8_t history)
{
    int32_t count = 0;
    for (int32_t bit = 0; bit < 8; ++bit) count += (history >> bit) & 1;
    return count;
}

// A numeric value counts as true when it is not zero; unset values and other kinds count as false.
bool isSetAndTrue(const PropertyValue &value)
{
    if (value.isBool()) return value.isTrue();
    if (value.isNumeric()) return value.getFloat() != 0.0f;
    return false;
}

SymbolID symbolPropertyOf(const __RenderPropertyList &style, SymbolID id, SymbolID defaultValue)
{
    PropertyValue value = style.getProperty(id);
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : defaultValue;
}

// Tests the Unicode general category, so letters of every script pass, while digits, punctuation
// and combining marks do not.
bool isLetterChar(int32_t c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }

// The hyphenator used when the layout has none of its own. select must succeed before
// hyphenateWord is called, since it stores the reference that hyphenateWord works through.
class SystemHyphenator : public LineHyphenator {
public:
    bool select(IDocument *document, const char *dictionary) override
    {
        std::shared_ptr<HyphenationSystem> system = HyphenationSystem::getInstance();
        if (!system) return false;
        m_ref = system->getHyphenator(dictionary, document);
        return m_ref && m_ref.hyphenator->hasDictionary();
    }
    // start is a reference to the caller's pointer, so it may be moved; the caller must read it
    // again before matching marks to characters.
    std::unique_ptr<HyphenationMarks> hyphenateWord(const CharRecord *&start, const CharRecord *end,
                                                    int32_t mode) override
    {
        return m_ref.hyphenateWord(start, end, mode);
    }

private:
    HyphenatorRef m_ref;
};

// What the walk keeps of the run it is in.
struct RunMeasures {
    // No real run has index -1, so the first valid run the walk meets is always read.
    int32_t index = -1;
    bool text = true;
    bool breakAll = false;
    float letterSpacing = 0;
    float fontSize = 0;
    float spaceAdvance = 0;
    FontInstance *font = nullptr;
};

// Leaves index to the caller. An inline box has no font, so its font measures are zero and its
// glyphs skip the text handling in fillLine.
void readRunMeasures(const TextRun &run, RunMeasures &out)
{
    out.text = run.kind != TextRun::kInlineBox;
    out.font = out.text ? run.getFontInstance() : nullptr;
    out.fontSize = out.font ? out.font->getFontSize() : 0.0f;
    out.spaceAdvance = out.font ? out.font->getSpaceWidth() : 0.0f;
    out.breakAll = false;
    out.letterSpacing = 0;
    if (!run.style) return;
    out.breakAll = symbolPropertyOf(*run.style, kSym_word_break, kSym_normal) == kSym_break_all;
    PropertyValue spacing = run.style->getProperty(kSym_letterspacing);
    if (spacing.isNumeric() && spacing.getFloat() != 0.0f) {
        float value = resolveLengthValue(spacing, LengthReference(run.style.get(), out.fontSize));
        // A spacing that is not finite is dropped, because it would spoil every width summed after
        // it.
        out.letterSpacing = std::isfinite(value) ? value : 0.0f;
    }
}

}  // namespace

uint64_t lineFillGlyphSteps() { return t_glyphSteps; }

// The stricter table wins, so hyphens become harder to get after many hyphenated lines, even when
// those are not consecutive. History 0b10101010 has run 0 and count 4: max(1.3, 1.5) = 1.5.
float hyphenStretchThreshold(uint8_t history)
{
    return std::max(kStretchByRun[hyphenatedRun(history)], kStretchByCount[hyphenatedCount(history)]);
}

// The same rule for lines that are not justified. History 0b11 has run 2 and count 2: max(5, 4) =
// 5 font sizes of free space.
float hyphenSpaceThreshold(uint8_t history)
{
    return static_cast<float>(std::max(kSpaceByRun[hyphenatedRun(history)], kSpaceByCount[hyphenatedCount(history)]));
}

// Covers straight and curly quotes, comma, full stop, hyphens, dashes, underscore, macron and
// ellipsis. Colon and semicolon do not hang.
bool isHangingPunctuation(char32_t c)
{
    switch (c) {
    case 0x0022:
    case 0x0027:
    case 0x002C:
    case 0x002D:
    case 0x002E:
    case 0x005F:
    case 0x00AF:
    case 0x2026: return true;
    default: return (c >= 0x2011 && c <= 0x2014) || (c >= 0x2018 && c <= 0x201F);
    }
}

// Replaces the two capacities in spacing with ratios: on entry they are amounts that could
// stretch, on return the fraction of them to apply. It must run once per filled line, as a second
// call would read ratios as capacities.
void computeJustification(const FillResult &result, SpacingAccumulator &spacing)
{
    const float used = static_cast<float>(result.width - result.trailing - result.leadingHang - result.trailingHang);
    const float extra = static_cast<float>(result.available - used);
    const double w = spacing.wordCapacity;
    const double l = spacing.letterCapacity;
    double word = 0, letter = 0;
    if (!std::isfinite(extra) || !std::isfinite(w) || !std::isfinite(l)) {
        // Nothing sensible to spread.
    } else if (extra >= 0) {
        // With word capacity 20, 30 units of extra space give 1.5. Above 1.7 the ratio is held at
        // 1.7 if there is no letter capacity; otherwise it is kept up to 3 and falls to 1.5 beyond
        // that.
        if (w > 0) {
            const double ratio = extra / w;
            if (ratio <= 1.7)
                word = ratio;
            else if (l <= 0)
                word = 1.7;
            else
                word = ratio <= 3.0 ? ratio : 1.5;
        } else if (l > 0) {
            const double ratio = extra / l;
            // Without word spaces, letters are spread by a tenth of their capacity at most; a line
            // needing more stays unspread.
            letter = ratio <= 0.1 ? ratio : 0;
        }
    } else if (w > 0 && extra / w >= -0.1) {
        word = extra / w;
    } else {
        // Spaces shrink by a tenth at most and letters take the rest. With extra -20, w 100 and l
        // 50, spaces give back 10 and the letter ratio is (-20 + 10) / 50 = -0.2.
        word = -0.1;
        letter = l > 0 ? (extra + 0.1 * w) / l : 0;
    }
    spacing.wordCapacity = word;
    spacing.letterCapacity = letter;
}

// x is the available width and a the line's first character. On return, out holds the break and
// its widths, and spacing holds ratios rather than capacities.
bool TextLayout::fillLine(const __RenderParagraph &paragraph, float x, int32_t a, FillResult &out,
                          SpacingAccumulator &spacing)
{
    const __ParagraphFormatting &format = paragraph.formatting();
    const bool hang = m_paragraphStyle && isSetAndTrue(m_paragraphStyle->getProperty(kSym_hang_punctuation));
    const int32_t charCount = static_cast<int32_t>(std::min<size_t>(m_chars.size(), INT32_MAX));
    const int32_t glyphCount =
        std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)));
    Container *container = m_lineContainer ? m_lineContainer : (m_content ? m_content->container : nullptr);

    TextCursor F;
    F.init(&m_runs, m_glyphs.data(), m_chars.data(), charCount, glyphCount);
    // G is the break taken so far. E is the emergency break inside a word, used only when nothing
    // better fits.
    FillResult G, E;
    SymbolID alignment = kSym_left;
    // Running values of the walk: t is the full width, M the trailing white space and letter
    // spacing, N the hang of the last punctuation, H0 the hang of the first.
    float t = 0, M = 0, N = 0, H0 = 0;
    bool heightMode = false;
    float pageLimit = 0;
    auto flagsOf = [&](int32_t c) { return c >= 0 && c < charCount ? m_chars[c].flags : 0; };
    // Height of the line from a to last. The maximum keeps the range from running backwards when
    // the cursor has no character or an earlier one.
    auto heightOf = [&](int32_t last) {
        RunHeightInfo height;
        m_heights.collectRange(height, a, std::max(a, last), false);
        return height.lineHeight;
    };
    auto takeBreak = [&](FillResult &into, const TextCursor &at) {
        into.cursor = at;
        into.width = t;
        into.trailing = M;
        into.trailingHang = N;
        into.leadingHang = H0;
    };
    // Accepts the overflowing text up to F. The content is then wider than x, so the end of
    // fillLine calls computeJustification, which gives negative ratios.
    auto squeeze = [&]() {
        spacing.commit();
        spacing.trailingSpacesAtBreak = spacing.trailingSpaces;
        takeBreak(G, F);
    };

    for (;;) {
        // One pass; a second one only in height mode.
        spacing.clear();
        F.seek(a);
        // The marks record where the line starts, so later steps can tell a cursor that has not
        // moved and avoid producing an empty line.
        F.markChar = F.character;
        F.markGlyph = F.glyph;
        G.reset();
        G.cursor = F;
        E.reset();
        E.available = x;
        // The first glyph that reached the width; -1 while everything still fits.
        int32_t I = -1;
        bool found = false, hasLeading = false, heightStop = false;
        // The word after the break taken, as far as the walk has seen it: its characters
        // from the first letter on, and whether the hyphenator would take it whole.
        int32_t wordChars = 0, counted = F.character - 1, overflowChar = -1;
        bool wordStarted = false, wordPlain = true, wordSoft = false, cut = false;
        t = M = N = H0 = 0;
        float tabWidth = -1.0f;
        RunMeasures run;
        const bool walkable = !m_runs.empty() && F.glyph >= 0 && F.glyph < glyphCount && !F.atEnd;

        while (walkable) {
            const int32_t g = F.glyph;
            if (g < 0 || g >= glyphCount) break;
            ++t_glyphSteps;
            GlyphRecord &glyph = m_glyphs[g];
            if (F.run != run.index && F.run >= 0 && F.run < static_cast<int32_t>(m_runs.size())) {
                readRunMeasures(m_runs[F.run], run);
                run.index = F.run;
            }
            const int32_t character = F.character;
            const char32_t c = character >= 0 && character < charCount
                                   ? static_cast<char32_t>(m_chars[character].codePoint)
                                   : static_cast<char32_t>(0);
            if (run.text && c == 0x0009) {
                if (tabWidth < 0) {
                    FontInstance *font = m_paragraphStyle ? m_paragraphStyle->getFontInstance() : nullptr;
                    tabWidth = font ? 8.0f * font->getSpaceWidth() : 0.0f;
                }
                // Without a tab width (a font whose space takes no room) the TAB keeps its advance.
                if (tabWidth > 0 && std::isfinite(tabWidth)) {
                    // Advances to the next tab stop: with stops every 32 units and t at 40, the
                    // tab gets 24 and ends at 64. It is written to the glyph record and worked out
                    // afresh from t on each pass.
                    const float advance = tabWidth - std::fmod(t, tabWidth);
                    if (std::isfinite(advance)) glyph.advance = advance;
                }
            }
            const float advance = glyph.advance;
            t += advance;
            // An inline box only adds its width; the break, hang, spacing and height checks below
            // are passed over.
            if (!run.text) {
                if (!F.nextGlyph()) break;
                continue;
            }
            // Only the last glyph of a cluster carries its character's marks.
            const bool clusterEnds = g == F.cluster.lastGlyph || F.cluster.lastGlyph < 0;
            const int32_t flags = clusterEnds ? flagsOf(lastCharOfCluster(F)) : 0;
            const bool hangs = hang && isHangingPunctuation(c);
            const float hangAmount = hangs && run.font ? std::min(advance, run.font->getHyphenWidth()) : 0.0f;
            if (hasLeading) {
                // White space leaves N alone, so a comma followed by spaces still hangs. Any other
                // glyph ends the trailing space and sets its own hang.
                if (isWhiteSpaceChar(c)) {
                    ++spacing.trailingSpaces;
                    M += advance;
                } else {
                    spacing.closeWord();
                    M = 0;
                    N = hangAmount;
                }
            } else {
                H0 = hangs ? std::min(t, hangAmount) : 0.0f;
                hasLeading = true;
            }
            if (flags & kCharClusterEnd) {
                // Letter capacity grows by a font size per cluster and word capacity by a space
                // width per word space, so a word ratio of 0.5 widens each space by half. The
                // cluster's letter spacing goes into M because it should not push the line over.
                spacing.currentLetter += run.fontSize;
                M += run.letterSpacing;
            }
            if (flags & kCharWordSpace) spacing.currentWord += run.spaceAdvance;
            // The width that must fit, without trailing space or hanging marks: t 210, M 6 and N 4
            // give 200, which fits x = 200.
            const float b = std::max(0.0f, t - M - N - H0);

            if (m_fitText) {
                if (flags & kCharMustBreakAfter) {
                    takeBreak(G, F);
                    break;
                }
            } else {
                // A nobreak run suppresses ordinary breaks, but neither mandatory ones nor those
                // that break_all offers after each cluster.
                const bool offers = (flags & kCharMustBreakAfter) || ((flags & kCharBreakAfter) && !F.runIsNobreak()) ||
                                    (run.breakAll && (flags & kCharClusterEnd));
                auto recordEmergency = [&]() {
                    I = g;
                    overflowChar = F.character;
                    E.cursor = F;
                    // Steps back before the glyph that overflowed and leaves out its advance. At
                    // the line's first character it stays, so that a line always takes something.
                    const bool stepped = F.character != F.markChar && E.cursor.previousGlyph();
                    E.width = stepped ? t - advance : t;
                    E.trailing = M;
                    E.trailingHang = N;
                    E.leadingHang = H0;
                };
                if (offers) {
                    if (x >= b) {
                        spacing.commit();
                        spacing.trailingSpacesAtBreak = spacing.trailingSpaces;
                        found = true;
                        takeBreak(G, F);
                        if (flags & kCharMustBreakAfter) break;
                        // The next word starts at the break.
                        wordChars = 0;
                        // The word counters restart with each break taken, since they describe
                        // only the text after it.
                        wordStarted = false;
                        wordPlain = true;
                        wordSoft = false;
                        counted = F.character - 1;
                    } else {
                        if (I < 0) recordEmergency();
                        break;
                    }
                } else if (I < 0 && b >= x) {
                    // Only the first overflow is recorded. A word that exactly fills the width
                    // gets here too, yet a break after a following space is still taken, as the
                    // space adds to M and not to b.
                    recordEmergency();
                }
                for (const int32_t end = std::min(lastCharOfCluster(F), charCount - 1); counted < end;) {
                    const int32_t code = m_chars[++counted].codePoint;
                    if (splitsHyphenatedWord(code)) wordPlain = false;
                    if (code == kSoftHyphen) wordSoft = true;
                    if (isLetterChar(code)) wordStarted = true;
                    if (wordStarted) ++wordChars;
                }
                // Past the width with no break yet: once the word is too long to hyphenate
                // and too wide to squeeze, the rest of it changes nothing, and the line
                // breaks where the emergency break does.
                const bool unhyphenated =
                    (wordPlain && wordChars >= kUnhyphenatedWordChars) ||
                    (!wordSoft && overflowChar >= 0 && F.character - overflowChar >= kUnhyphenatedReach);
                if (!offers && I >= 0 && !heightMode && unhyphenated) {
                    // These two tests mirror the squeezing tests after the walk. Stopping early is
                    // allowed only if neither would apply; otherwise the result would depend on
                    // where the walk stopped.
                    const bool squeezesFirst =
                        G.cursor.character == a &&
                        std::trunc(t - (N + M + E.leadingHang) - x) <
                            2.0f * static_cast<float>(E.cursor.glyph - G.cursor.glyph + 1);
                    const bool squeezesLast =
                        spacing.wordCapacity > 0 && (t - x - M - N - H0) / spacing.wordCapacity < 0.1;
                    if (!squeezesFirst && !squeezesLast) {
                        cut = true;
                        break;
                    }
                }
            }

            if (heightMode && heightOf(lastCharOfCluster(F)) > pageLimit) {
                heightStop = true;
                // The first glyph is taken even if it is too tall, so the line still advances.
                // Later on, an earlier break within the limit is kept in preference to one just
                // before F.
                if (F.glyph == F.markGlyph) {
                    takeBreak(G, F);
                } else if (!(found && heightOf(lastCharOfCluster(G.cursor)) <= pageLimit)) {
                    // One glyph before F, without that glyph's advance.
                    takeBreak(G, F);
                    G.cursor.previousGlyph();
                    G.width = t - advance;
                }
                break;
            }
            if (!F.nextGlyph()) break;
        }
        // No overflow means the text ran out or a mandatory break came, so everything walked
        // belongs to the line.
        if (!heightStop && I < 0) takeBreak(G, F);

        // The line's alignment, and whether it counts as a last line.
        const int32_t fEnd = lastCharOfCluster(F);
        const int32_t gEnd = lastCharOfCluster(G.cursor);
        const bool forced = (flagsOf(fEnd) & kCharMustBreakAfter) != 0;
        bool last;
        if ((flagsOf(gEnd) & kCharMustBreakAfter) || (format.textComplete && gEnd == charCount - 1)) {
            alignment = format.alignmentLast;
            last = true;
        } else {
            // The line also counts as last when the walk, not the break, reached the end: the word
            // that did not fit is then the final one, and hyphenating it is made harder.
            alignment = m_textAlignment;
            last = forced || fEnd == charCount - 1;
        }

        // Hyphenation, or squeezing the word that did not fit.
        SymbolID mode = kSym_none;
        if (G.cursor.run >= 0 && G.cursor.run < static_cast<int32_t>(m_runs.size())) {
            TextRun &breakRun = m_runs[G.cursor.run];
            if (breakRun.kind == TextRun::kUnresolved) breakRun.resolveStyle(false);
            mode = breakRun.hyphens == kSym_null ? static_cast<SymbolID>(kSym_auto) : breakRun.hyphens;
        }
        // Automatic hyphenation is fully enabled only with normal overflow mode, and then only if
        // the view font is used or no break was found past the line's start. Otherwise it falls
        // back to manual.
        if (mode == kSym_auto)
            mode = (format.usesViewFont || G.cursor.character == a) && m_overflowMode == kSym_normal ? kSym_enabled
                                                                                                   : kSym_manual;
        // A copy is queried so that G's own cursor cannot move.
        TextCursor probe = G.cursor;
        if (!heightStop && !cut && mode != kSym_none && I - G.cursor.glyph > 2 && !probe.nobreakAt(F.character) &&
            F.character >= G.cursor.character + m_minHyphenWordLength) {
            // Without spaces to stretch or shrink, hyphenation is tried at once, with no
            // threshold.
            if (spacing.wordCapacity <= 0) {
                if (tryHyphenate(mode, G, F.character, I, spacing, hang)) alignment = m_textAlignment;
            } else if ((t - x - M - N - H0) / spacing.wordCapacity < 0.1) {
                // The overflow is under a tenth of the word capacity, the most that spaces may
                // shrink: 4 units over with capacity 50 is 0.08 and is squeezed, while 6 is 0.12
                // and is not.
                squeeze();
            } else {
                const float free = x - G.contentWidth();
                if (free > 0) {
                    const uint8_t history = m_lineRecord.hyphenHistory;
                    const float fontSize = m_paragraphStyle ? m_paragraphStyle->getFontSize() : 0.0f;
                    bool tryIt;
                    // Stretch is measured as 1 plus free space over capacity. Free 30 with
                    // capacity 60 gives 1.5, enough after one hyphenated line (1.4) but not after
                    // two in a row (1.6).
                    if (alignment == kSym_justify)
                        tryIt = free / spacing.wordCapacity + 1 >=
                                (last ? kLastLineStretch : hyphenStretchThreshold(history));
                    else
                        tryIt = !last && free > hyphenSpaceThreshold(history) * fontSize;
                    if (tryIt && tryHyphenate(mode, G, F.character, I, spacing, hang)) alignment = m_textAlignment;
                }
            }
        }

        // Nothing fits: the first word is squeezed, or broken inside at the last glyph that fits.
        if (!heightStop && G.cursor.character == a && I >= 0 && gEnd >= 0 && gEnd < charCount &&
            m_chars[G.cursor.character].codePoint != static_cast<int32_t>(kObjectReplacement)) {
            // Reached only if G is still at the line's start, as a successful squeeze or
            // hyphenation has moved it on. With n = 9 the word is squeezed when it overflows by
            // less than 20 units, two per glyph.
            const int32_t n = E.cursor.glyph - G.cursor.glyph;
            const float overflow = std::trunc(t - (N + M + E.leadingHang) - x);
            if (overflow < 2.0f * static_cast<float>(n + 1)) {
                squeeze();
            } else {
                spacing.closeWord();
                spacing.commit();
                spacing.trailingSpacesAtBreak = 0;
                G = E;
            }
        }

        // A line taller than the page is filled again with the heights in view.
        if (!heightMode && !m_fitText && container) {
            RenderDocPage *page = container->getPage();
            if (page) {
                const float limit = page->getMarginBoxHeight();
                if (static_cast<float>(heightOf(lastCharOfCluster(G.cursor))) > limit) {
                    std::shared_ptr<LayoutPolicy> policy = container->getLayoutPolicy();
                    if (!policy || !policy->isExhausted()) {
                        // Stays set for the rest of the call, which limits the refill to one.
                        heightMode = true;
                        pageLimit = limit;
                        continue;
                    }
                }
            }
        }
        break;
    }

    G.available = x;
    // The leading hang belongs to the whole line, so it is set again whichever break was chosen.
    G.leadingHang = H0;
    G.alignment = alignment;
    if (alignment == kSym_justify || G.contentWidth() > x)
        computeJustification(G, spacing);
    else
        spacing.clear();
    out = G;
    return true;
}

// Tries to move the break into the word that did not fit. k is the character where the walk
// stopped and g the first glyph past the width. Returns the new break character, or 0 with
// breakState and spacing untouched.
int32_t TextLayout::tryHyphenate(SymbolID mode, FillResult &breakState, int32_t k, int32_t g,
                                 SpacingAccumulator &spacing, bool hang)
{
    const int32_t charCount = static_cast<int32_t>(std::min<size_t>(m_chars.size(), INT32_MAX));
    const int32_t from = breakState.cursor.character;
    if (k < 0 || k >= charCount || from < 0 || from > k) return 0;
    const int32_t run = breakState.cursor.run;
    if (run < 0 || run >= static_cast<int32_t>(m_runs.size())) return 0;

    SystemHyphenator system;
    LineHyphenator &hyphenator = m_hyphenator ? *m_hyphenator : static_cast<LineHyphenator &>(system);
    IDocument *document = m_content && m_content->state ? m_content->state->getDocument() : nullptr;
    if (!hyphenator.select(document, m_runs[run].hyphenationDictionary)) return 0;
    const CharRecord *start = &m_chars[from];
    const CharRecord *last = &m_chars[k];
    const int32_t removed = PatternHyphenator::trimWord(start, last);

    const int32_t n = k - static_cast<int32_t>(start - m_chars.data());
    if (n + removed < m_minHyphenWordLength) return 0;
    const int32_t glyphCount =
        std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)));
    // Too few characters for hyphenation. Only on a line with no width yet is the break moved, to
    // the cluster holding the overflowing glyph.
    if (n <= 3) {
        if (breakState.width != 0 || g < 0 || g >= glyphCount) return 0;
        ClusterSpan span;
        clusterOfGlyph(g, m_chars.data(), 0, charCount - 1, m_glyphs.data(), 0, glyphCount - 1, span);
        return span.firstChar >= 0 ? extendBreakTo(span.firstChar, breakState, spacing, hang) : 0;
    }

    const CharRecord *wordStart = start;
    std::unique_ptr<HyphenationMarks> marks =
        hyphenator.hyphenateWord(wordStart, m_chars.data() + k + 1, mode != kSym_manual ? 1 : 0);
    if (!marks) return 0;
    // Marks are counted from wordStart as hyphenateWord left it, which may differ from start.
    const int32_t first = static_cast<int32_t>(wordStart - m_chars.data());
    int32_t candidate = -1;
    for (int32_t i = first; i <= k && i - first < marks->count && static_cast<size_t>(i - first) < marks->marks.size();
         ++i) {
        ClusterSpan span;
        clusterOfChar(i, m_chars.data(), 0, charCount - 1, m_glyphs.data(), glyphCount - 1, span);
        // Clusters from the overflowing glyph on cannot fit. The last candidate before it wins,
        // keeping as much of the word on the line as possible.
        if (span.firstGlyph >= g) break;
        const bool allows = (marks->marks[static_cast<size_t>(i - first)] & 1) != 0;
        // The character must be alone in its cluster with a single glyph, so a ligature such as fi
        // is never split.
        if (allows && span.firstChar == i && span.lastChar == i && span.firstGlyph == span.lastGlyph &&
            span.firstGlyph >= 0)
            candidate = i;
    }
    // Character 0 is refused as well, because 0 is the value that reports failure.
    return candidate > 0 ? extendBreakTo(candidate, breakState, spacing, hang) : 0;
}

// Moves the break forward to character k inside the word, bringing width and capacities along,
// then adds the hyphen. The break no longer ends in white space, so the trailing amounts are
// cleared first.
int32_t TextLayout::extendBreakTo(int32_t k, FillResult &breakState, SpacingAccumulator &spacing, bool hang)
{
    breakState.trailing = breakState.trailingHang = 0;
    spacing.wordCapacity += spacing.currentWord;
    // Equal pending and current amounts are added once: 12 and 12 add 12, while 8 pending and 12
    // current add 20. All four are then zeroed so that a later commit finds nothing left to add.
    if (spacing.pendingWord != spacing.currentWord) spacing.wordCapacity += spacing.pendingWord;
    spacing.letterCapacity += spacing.currentLetter;
    if (spacing.pendingLetter != spacing.currentLetter) spacing.letterCapacity += spacing.pendingLetter;
    spacing.pendingWord = spacing.pendingLetter = spacing.currentWord = spacing.currentLetter = 0;
    spacing.trailingSpaces = spacing.trailingSpacesAtBreak = 0;

    TextCursor &cursor = breakState.cursor;
    const int32_t glyphCount =
        std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)));
    auto addCluster = [&]() {
        const ClusterSpan &span = cursor.cluster;
        // A cluster's glyphs count once, at its first character.
        if (span.firstChar == cursor.character)
            for (int32_t g = std::max(span.firstGlyph, 0); g <= span.lastGlyph && g < glyphCount; ++g)
                breakState.width += m_glyphs[g].advance;
        if (cursor.character >= 0 && static_cast<size_t>(cursor.character) < m_chars.size() &&
            (m_chars[cursor.character].flags & kCharClusterEnd) && cursor.run >= 0 &&
            cursor.run < static_cast<int32_t>(m_runs.size()))
            spacing.letterCapacity += m_runs[cursor.run].getFontSize();
    };
    // A break still at the line's start has not counted its own character.
    if (breakState.width == 0 && cursor.character == cursor.markChar) addCluster();
    while (cursor.character < k && cursor.nextChar()) addCluster();
    // The hyphen is added after the break is chosen, so the content may end up wider than the
    // line; fillLine then calls computeJustification whatever the alignment.
    appendHyphen(breakState, hang);
    return k;
}

void TextLayout::appendHyphen(FillResult &breakState, bool hang)
{
    const TextCursor &cursor = breakState.cursor;
    int32_t c = cursor.character;
    if (c < 0 || static_cast<size_t>(c) >= m_chars.size()) return;
    // A soft hyphen is no letter itself, so the character before it decides.
    if (m_chars[c].codePoint == 0x00AD && c > 0) --c;
    // A break after a digit or punctuation gets no hyphen, and hyphenated stays as it was.
    if (!isLetterChar(m_chars[c].codePoint)) return;
    if (cursor.run < 0 || cursor.run >= static_cast<int32_t>(m_runs.size())) return;
    FontInstance *font = m_runs[cursor.run].getFontInstance();
    const float width = font ? font->getHyphenWidth() : 0.0f;
    breakState.width += width;
    // With hanging punctuation, the full width of the hyphen is recorded as hang, so it takes no
    // room from the text.
    if (hang) breakState.trailingHang = width;
    breakState.hyphenated = true;
}

}  // namespace quor
