// Line box metrics (strut and runs), character-to-glyph maps, and the text line's container
// face.
#include <vector>

#include "render/container/LineMetrics.h"
#include "render/container/LineSlot.h"
#include "render/container/TextLine.h"
#include "render/property/tests/PropertyFixture.h"

using quor::GlyphRangeMap;
using quor::LineMetrics;
namespace sym = quorsdk;

namespace {

// Hands back the five numbers it was built with, so a test can give a font values such as an
// ascent of 0 or a descent above the baseline. The last two constructor arguments are x-height and
// cap height, in that order. All five are plain floats, so the compiler does not catch a swapped
// pair.
class MetricFont : public quor::FontInstance {
public:
    MetricFont(float size, float ascent, float descent, float xHeight, float cap)
        : m_size(size), m_ascent(ascent), m_descent(descent), m_xHeight(xHeight), m_cap(cap)
    {
    }
    float getFontSize() const override { return m_size; }
    float getXHeight() const override { return m_xHeight; }
    float getAscent() const override { return m_ascent; }
    float getDescent() const override { return m_descent; }
    float getCapHeight() const override { return m_cap; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return m_size / 2; }

private:
    float m_size, m_ascent, m_descent, m_xHeight, m_cap;
};

// Only the required operations: descent 0 and cap height the ascent.
class PlainFont : public quor::FontInstance {
public:
    float getFontSize() const override { return 10; }
    float getXHeight() const override { return 5; }
    float getAscent() const override { return 9; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return 5; }
};

class LineMetricsTest : public quor_test::PropertyTest {
protected:
    // A list whose metrics come from the font and the given line height; the properties are
    // set before the metrics so that they stay.
    quor::RenderPropertyListPtr styled(quor::FontInstance *font, double lineHeight,
                                       std::vector<std::pair<sym::SymbolID, quorsdk::PropertyValue>> own = {})
    {
        // Takes over the caller's reference to the font: it is released as soon as initMetrics has
        // run, so callers pass a fresh new font and do not touch the raw pointer later. Where the
        // returned pointer is a temporary, as in the measureStrut calls, the list lives only until
        // the end of that statement.
        quor::RenderPropertyListPtr list = node();
        for (auto &entry : own) list->setProperty(entry.first, entry.second);
        list->initMetrics(font, lineHeight, false);
        font->release();
        return list;
    }
};

// Four struts, each changing one input: a font with unusable values, a line height of the list's
// own, fitting switched off, and a centered baseline.
TEST_F(LineMetricsTest, StrutCorrectsTheFontAndFitsTheLineHeight)
{
    LineMetrics m;
    // An ascent of 0 is the font size; a descent above the baseline is 0.
    quor::measureStrut(m, *styled(new MetricFont(10, 0, 2, 4, 0), 11));
    EXPECT_FLOAT_EQ(m.ascent, 10);
    EXPECT_FLOAT_EQ(m.descent, 0);
    EXPECT_FLOAT_EQ(m.xHeight, 4);
    EXPECT_TRUE(m.fitLineHeight);
    // The 11 given to initMetrics is not used here. Without a line-height property the strut fits
    // the font, and the height comes from the font size.
    EXPECT_EQ(m.lineHeight, 12);  // 10 x 1.2
    // No baseline style was set, and the strut reports that as the null symbol.
    EXPECT_EQ(m.alignment, sym::kSym_null);

    LineMetrics own;
    quor::measureStrut(own, *styled(new MetricFont(10, 8, -2, 4, 6), 11, {{sym::kSym_line_height, number(11)}}));
    // A line height set on the list itself turns fitting off, so the 11 stays where the first
    // strut got 12 from the same size 10.
    EXPECT_FALSE(own.fitLineHeight);
    EXPECT_EQ(own.lineHeight, 11);
    EXPECT_FLOAT_EQ(own.descent, -2);

    LineMetrics unfitted;
    quor::measureStrut(unfitted,
                       *styled(new MetricFont(10, 8, -2, 4, 6), 7, {{sym::kSym_line_height_fit, quorsdk::PropertyValue(false)}}));
    EXPECT_EQ(unfitted.lineHeight, 10);  // at least the font size

    LineMetrics centered;
    quor::measureStrut(centered,
                       *styled(new MetricFont(10, 10, -4, 6, 8), 14, {{sym::kSym_baseline_style, symbol(sym::kSym_center)}}));
    EXPECT_FLOAT_EQ(centered.ascent, 12);  // 14 / 2 + (6 + 4) / 2
    // The descent is what the ascent leaves of the height: 12 - 14 = -2. The font's own -4 only
    // enters through the centering sum.
    EXPECT_FLOAT_EQ(centered.descent, -2);
    EXPECT_EQ(centered.alignment, sym::kSym_center);
}

TEST_F(LineMetricsTest, FontDefaultsForDescentAndCapHeight)
{
    // Both getters are read before styled() is called, because that call gives up this pointer's
    // reference.
    PlainFont *font = new PlainFont;
    EXPECT_FLOAT_EQ(font->getDescent(), 0);
    EXPECT_FLOAT_EQ(font->getCapHeight(), 9);
    LineMetrics m;
    quor::measureStrut(m, *styled(font, 12));
    EXPECT_FLOAT_EQ(m.ascent, 9);
    EXPECT_FLOAT_EQ(m.descent, 0);
}

TEST_F(LineMetricsTest, RunsAgainstTheStrut)
{
    quor::ParagraphMetrics paragraph;
    paragraph.strut.ascent = 9;
    paragraph.strut.descent = -3;
    paragraph.strut.xHeight = 5;
    paragraph.strut.fitLineHeight = 1;
    paragraph.emptyRunHeight = 18;

    // The run covers characters 0 to 4, both ends included. It stores the style list, which
    // therefore outlives this statement and serves every measureRun call below.
    quor::TextRun run(styled(new MetricFont(10, 8, -2, 4, 6), 10), 0, 4);
    run.firstGlyph = 0;
    run.lastGlyph = 4;
    run.baselineShift = 3;
    LineMetrics m;
    quor::measureRun(m, run, paragraph);
    // The font's ascent of 8 plus the shift of 3. The descent does not move with an upward shift
    // and stays the font's -2.
    EXPECT_FLOAT_EQ(m.ascent, 11);  // shifted up
    EXPECT_FLOAT_EQ(m.descent, -2);
    EXPECT_FLOAT_EQ(m.xHeight, 4);
    // The line height is a whole number, so 10.5 comes out as 11.
    EXPECT_EQ(m.lineHeight, 11);  // (11 + 6) / 2 + 2 = 10.5

    // Two characters keep the strut's descent; a downward shift goes to the descent.
    run.lastChar = 1;
    run.baselineShift = -1;
    quor::measureRun(m, run, paragraph);
    EXPECT_FLOAT_EQ(m.ascent, 8);
    // The strut's -3 and the shift of -1 add up to -4. The ascent is back at the font's 8, so
    // nothing of the first measurement is left in m.
    EXPECT_FLOAT_EQ(m.descent, -4);

    struct Row {
        sym::SymbolID style;
        float ascent, descent;
    } rows[] = {
        {sym::kSym_center, 9, -1},  // 10 / 2 + (5 + 3) / 2
        {sym::kSym_text_top, 11, 1},
        {sym::kSym_text_bottom, 7, -3},
    };
    // With the strut still at 9, text_top would give 9 and -1, the same numbers as center, and the
    // two rows could not be told apart.
    paragraph.strut.ascent = 11;
    for (const Row &row : rows) {
        // The alignment is read from the strut and handed on to the run's metrics. In each row
        // ascent less descent is the height of 10: text_top hangs it from the strut's 11,
        // text_bottom stands it on the strut's -3.
        paragraph.strut.alignment = row.style;
        paragraph.strut.fitLineHeight = 0;
        run.lastChar = 4;
        run.baselineShift = 0;
        LineMetrics aligned;
        quor::measureRun(aligned, run, paragraph);
        EXPECT_FLOAT_EQ(aligned.ascent, row.ascent) << row.style;
        EXPECT_FLOAT_EQ(aligned.descent, row.descent) << row.style;
        EXPECT_EQ(aligned.alignment, row.style);
        EXPECT_EQ(aligned.lineHeight, 10);
    }
}

TEST_F(LineMetricsTest, EmptyRunsTakeTheirHeight)
{
    quor::ParagraphMetrics paragraph;
    paragraph.strut.fitLineHeight = 1;
    paragraph.emptyRunHeight = 18;
    // A last character before the first makes the run empty. Its own height property then decides,
    // ahead of both the paragraph's 18 and the list's line height of 14.
    quor::TextRun run(styled(new MetricFont(12, 8, -2, 4, 6), 14, {{sym::kSym_height, number(30)}}), 0, -1);
    LineMetrics m;
    quor::measureRun(m, run, paragraph);
    // The height of 30 is split at 0.6667: 20.001 above the baseline and 9.999 below, which add up
    // to 30 again. The x-height is half of the ascent.
    EXPECT_NEAR(m.ascent, 20.001f, 1e-4);
    EXPECT_NEAR(m.descent, -9.999f, 1e-4);
    EXPECT_NEAR(m.xHeight, 10.0005f, 1e-4);
    // Fitting is off for the empty run although the strut has it on.
    EXPECT_FALSE(m.fitLineHeight);
    EXPECT_EQ(m.lineHeight, 30);

    run.style = styled(new MetricFont(12, 8, -2, 4, 6), 14);
    quor::measureRun(m, run, paragraph);
    EXPECT_EQ(m.lineHeight, 18);  // the paragraph's empty-run height
    paragraph.emptyRunHeight = 4;
    quor::measureRun(m, run, paragraph);
    EXPECT_EQ(m.lineHeight, 12);  // not below the font size
}

// The advance is twice the id, so a copied record can be recognised by either field.
quor::GlyphRecord glyph(int32_t id)
{
    quor::GlyphRecord g;
    g.glyphId = id;
    g.advance = static_cast<float>(id) * 2;
    return g;
}

// A map keeps one more start than it has characters. Character c owns the glyphs from its start up
// to the next one, so 5 has glyphs 4 and 5, and 6 has glyph 6 alone. Glyphs 0 to 3 lie before the
// first start and belong to no character of the range.
GlyphRangeMap sample()
{
    // Characters 5..8 start at glyphs 4, 6, 7, 9; glyph 10 ends the range.
    GlyphRangeMap p;
    p.first = 5;
    p.last = 8;
    p.count = 4;
    p.starts = {4, 6, 7, 9, 10};
    for (int32_t g = 0; g < 10; ++g) p.glyphs.push_back(glyph(g));
    return p;
}

TEST(GlyphRangeMapTest, CopiesASubrange)
{
    GlyphRangeMap p = sample(), map;
    ASSERT_TRUE(map.copySubrange(p, 5, 7));
    EXPECT_EQ(map.first, 5);
    EXPECT_EQ(map.last, 7);
    EXPECT_EQ(map.count, 3);
    // Characters 5 to 7 run from start 4 up to start 9, which is five glyphs. The copied starts
    // are lowered by 4 so that they index the new array: 4, 6, 7, 9 become 0, 2, 3, 5.
    ASSERT_EQ(map.glyphs.size(), 5u);
    EXPECT_EQ(map.glyphs.front().glyphId, 4);
    EXPECT_EQ(map.glyphs.back().glyphId, 8);
    EXPECT_EQ(map.starts, (std::vector<int32_t>{0, 2, 3, 5}));
    EXPECT_EQ(map.glyphIndexOf(6), 2);
    // The character just after the range is accepted and gives the end of the glyphs. One further
    // on, or one before the range, gives -1.
    EXPECT_EQ(map.glyphIndexOf(8), 5);
    EXPECT_EQ(map.glyphIndexOf(9), -1);
    EXPECT_EQ(map.glyphIndexOf(4), -1);

    // One range begins before 5, one ends after 8 and one is reversed. A refused copy also empties
    // the target, which still held the earlier result.
    for (auto range : {std::pair<int, int>{4, 6}, {6, 9}, {7, 6}}) {
        EXPECT_FALSE(map.copySubrange(p, range.first, range.second)) << range.first;
        EXPECT_TRUE(map.glyphs.empty());
        EXPECT_EQ(map.count, 0);
    }
    // A source whose starts do not match its glyphs is refused.
    GlyphRangeMap broken = sample();
    // Four characters need five starts, and two are given.
    broken.starts = {4, 6};
    EXPECT_FALSE(map.copySubrange(broken, 5, 8));
}

TEST(GlyphRangeMapTest, TruncatesResetsAndAssigns)
{
    GlyphRangeMap p = sample();
    // A cut before the first character or past the last is refused and, unlike a failed copy,
    // leaves the map as it was.
    EXPECT_FALSE(p.truncateAfter(4));
    EXPECT_FALSE(p.truncateAfter(9));
    EXPECT_EQ(p.count, 4);
    ASSERT_TRUE(p.truncateAfter(6));
    EXPECT_EQ(p.last, 6);
    EXPECT_EQ(p.count, 2);
    // Glyphs are dropped only from the end: 0 to 6 stay, including the four before the first
    // start. The starts therefore keep their values and are not rebased as in a copy.
    EXPECT_EQ(p.glyphs.size(), 7u);
    EXPECT_EQ(p.starts, (std::vector<int32_t>{4, 6, 7}));

    GlyphRangeMap r;
    r.reset(3, 5);
    EXPECT_EQ(r.count, 3);
    // After a reset each character has one glyph position, and the glyph records are still to be
    // filled in. A reversed range leaves the map empty.
    EXPECT_EQ(r.starts, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(r.glyphs.empty());
    r.reset(5, 2);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.starts.empty());

    std::vector<quor::GlyphRecord> array;
    for (int32_t g = 0; g < 6; ++g) array.push_back(glyph(g));
    r.assignFromArray(array, 2, 4);
    EXPECT_EQ(r.first, 2);
    EXPECT_EQ(r.count, 3);
    ASSERT_EQ(r.glyphs.size(), 3u);
    EXPECT_EQ(r.glyphs[0].glyphId, 2);
    EXPECT_FLOAT_EQ(r.glyphs[2].advance, 8);  // record 4, copied as it is
    EXPECT_EQ(r.starts, (std::vector<int32_t>{0, 1, 2, 3}));
    // Index 6 is past the six records, -1 is before them, and 3 to 1 is reversed. Each empties the
    // map, the first one dropping the three records just assigned.
    for (auto range : {std::pair<int, int>{4, 6}, {-1, 2}, {3, 1}}) {
        r.assignFromArray(array, range.first, range.second);
        EXPECT_TRUE(r.glyphs.empty()) << range.first;
        EXPECT_EQ(r.count, 0);
    }
    r.clear();
    EXPECT_EQ(r.first + r.last + r.count, 0);
}

TEST(TextLineTest, ContainerFace)
{
    quor::TextLine line;
    // The kind and the two predicates are read through the base class, as code that only knows
    // containers would read them.
    const quor::Container &base = line;
    EXPECT_EQ(base.getKind(), 10u);
    EXPECT_TRUE(base.isTextLine());
    EXPECT_TRUE(base.isSelectableUnit());
    EXPECT_FLOAT_EQ(line.getBottomOffset(), 0);  // unset reads 0

    quor::__LineSlot slot;
    slot.x = 12;
    slot.y = 40;
    slot.width = 200;
    slot.height = 18;
    slot.column = 2;
    slot.intruded = 1;
    slot.footnoteStart = 1;
    slot.lineFlag = 1;
    line.setUpFromSlot(slot);
    EXPECT_FLOAT_EQ(line.getContentWidth(), 200);
    EXPECT_FLOAT_EQ(line.getContentHeight(), 18);
    EXPECT_EQ(line.column, 2);
    EXPECT_EQ(line.narrowed, 1);
    EXPECT_EQ(line.footnoteStart, 1);
    EXPECT_EQ(line.providerFlag, 1);
    EXPECT_FLOAT_EQ(line.getTopOffset(), 40);
    EXPECT_FLOAT_EQ(line.getBottomOffset(), 58);
    // The slot's x of 12 does not become the line's left offset.
    EXPECT_FLOAT_EQ(line.getLeftOffset(), 0);

    // Half-leading (18 - 12) / 2 = 3 beats -descent 2; then -descent 5 beats 1.
    line.height = 18;
    line.ascent = 10;
    line.descent = -2;
    // The baseline lies above the bottom edge by the larger of half-leading and descent: 58 - 3 =
    // 55, and below 58 - 5 = 53.
    EXPECT_FLOAT_EQ(line.getBaselinePosition(), 55);
    line.ascent = 8;
    line.descent = -5;
    EXPECT_FLOAT_EQ(line.getBaselinePosition(), 53);

    // From y 40 a height of -10 reaches up to 30, so the two edges change places and the top stays
    // the smaller one.
    slot.height = -10;  // swapped
    line.setUpFromSlot(slot);
    EXPECT_FLOAT_EQ(line.getTopOffset(), 30);
    EXPECT_FLOAT_EQ(line.getBottomOffset(), 40);
}

}  // namespace
