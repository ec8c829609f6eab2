// Text line drawing: decoration segments joined across runs, the hyphen of a hyphenated line,
// highlight stretches, glyph batches, opacity and superscripts, on a recording canvas with
// the default theme.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/container/tests/RecordingCanvas.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DrawContext.h"
#include "render/structure/RenderDocSection.h"
#include "render/text/LineDrawing.h"
#include "render/text/tests/LineFixture.h"
#include "services/testing/FakeDocument.h"

namespace {

namespace sym = quorsdk;
using quor::TextLine;

// One drawGlyphs call of a font.
struct GlyphCall {
    // Each entry stands for one call, so the length of the log counts batches. The three lists run
    // in parallel: the same index means the same glyph.
    uint32_t color;
    std::vector<int32_t> glyphs;
    std::vector<float> x;
    std::vector<float> y;
};

// The fixed line font (ascent half its size) with underline, overline and strike-through
// metrics; its glyph draws go into the log.
class DrawFont : public quor_test::LineFont {
public:
    // The log is held by reference and belongs to DrawFonts, which therefore has to outlive the
    // fonts it hands out.
    DrawFont(std::vector<GlyphCall> &log, float size, float shift) : m_log(log), m_size(size), m_shift(shift) {}
    float getAscent() const override { return m_size / 2; }
    float getBaselineShift() const override { return m_shift; }
    float getUnderlinePosition() const override { return -2; }
    float getUnderlineThickness() const override { return 2; }
    float getOverlinePosition() const override { return 12; }
    float getStrikethroughPosition() const override { return 4; }
    float getStrikethroughThickness() const override { return 2; }
    int32_t drawGlyphs(std::shared_ptr<quor::__AbstractCanvas> *, uint32_t color, const quor::GlyphDrawRecord *records,
                       int32_t count, int32_t) override
    {
        // The values are copied out, since the records belong to the caller and the log is read
        // after the call.
        GlyphCall call{color, {}, {}, {}};
        for (int32_t i = 0; i < count; ++i) {
            call.glyphs.push_back(records[i].glyph);
            call.x.push_back(records[i].x);
            call.y.push_back(records[i].y);
        }
        m_log.push_back(call);
        return 1001;
    }

private:
    std::vector<GlyphCall> &m_log;
    float m_size;
    float m_shift;
};

class DrawFonts : public quor_test::LineFonts {
public:
    // Fonts made here write into one shared log, so the log shows the draws of several runs in the
    // order they happened. A style without a numeric font size gets 20, and with it an ascent of
    // 10.
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &node) override
    {
        const quorsdk::PropertyValue size = node.getProperty(sym::kSym_font_size);
        return new DrawFont(log, size.isNumeric() ? size.getFloat() : 20.0f, shift);
    }
    std::vector<GlyphCall> log;
    // Copied into a font when it is made, so a test has to set it before it lays out its text.
    float shift = 0;
};

// Records the segments drawStyledLine strokes.
class SegmentCanvas : public quor_test::RecordingCanvas {
public:
    // A decoration is one moveTo and one lineTo, so starts and ends with the same index are the
    // two ends of one segment.
    void moveTo(float x, float y) override { starts.push_back(quor::PointF{x, y}); }
    void lineTo(float x, float y) override { ends.push_back(quor::PointF{x, y}); }
    void setSourceRGBA(uint32_t color, float) override { colors.push_back(color); }
    // Keeps only whether a shadow was put on (true) or taken off (false); the shadow itself is the
    // caller's.
    void setShadow(const quor::Shadow *shadow) override { shadows.push_back(shadow != nullptr); }
    std::vector<bool> shadows;
    void rectangle(float x, float y, float width, float height) override
    {
        rects.push_back(quor::Rectangle(x, y, width, height));
    }
    std::vector<quor::PointF> starts, ends;
    std::vector<uint32_t> colors;
    std::vector<quor::Rectangle> rects;
};

// An image that writes its name into the recording canvas it is drawn on, 10 by 10.
class NamedImage : public quor::VariableQualityImage {
public:
    explicit NamedImage(std::string name) : m_name(std::move(name)) {}
    std::shared_ptr<quor::ImageDrawable> getDrawable(quor::Preloader::AsyncLoader *, quor::CacheManager *) override
    {
        struct Drawable : quor::ImageDrawable {
            std::string name;
            // With a side of 10, the scale factors in the canvas log are the target size divided
            // by 10.
            float getWidth() const override { return 10; }
            float getHeight() const override { return 10; }
            bool isNativeImage() const override { return false; }
            void drawAt(quor::__AbstractCanvas &canvas, float, float) override
            {
                // The cast holds only because these tests draw on a SegmentCanvas, which is a
                // RecordingCanvas.
                static_cast<quor_test::RecordingCanvas &>(canvas).log.push_back("draw " + name);
            }
        };
        auto made = std::make_shared<Drawable>();
        made->name = m_name;
        return made;
    }

private:
    std::string m_name;
};

// The highlight source is a plain function with no object behind it, so the ranges it hands out
// are kept in a global. TearDown empties it for the next test.
std::vector<quor::HighlightRange> g_highlights;
// Odd link numbers count as visited and even ones as unvisited.
bool visitedOdd(TextLine &, const quorsdk::PropertyValue &link) { return link.getInt() % 2 == 1; }
void testHighlights(TextLine &, std::vector<quor::HighlightRange> &out) { out = g_highlights; }

class ExcludingDocument : public ::testing::NiceMock<quor::testing::FakeDocument> {
public:
    bool excludes = false;
    bool excludesDecorations() override { return excludes; }
};

class LineDrawingTest : public quor_test::LineTest {
protected:
    void SetUp() override
    {
        LineTest::SetUp();
        quor::Services set;
        set.fonts = &drawFonts;
        // The first reset ends the base class's services before the new ones are installed. With
        // the second reset alone, the new object would be built first and the old one destroyed
        // after it, over the new installation.
        installer.reset();
        installer.reset(new quor::ScopedServices(set));
    }
    void TearDown() override
    {
        // The line goes first, while the services and fonts it was laid out with are still there.
        // The two sources are global and have to be taken out, or later tests would draw with
        // them.
        line.reset();
        quor::setLineHighlightSource(nullptr);
        quor::setVisitedLinkSource(nullptr);
        g_highlights.clear();
        LineTest::TearDown();
    }
    quor::RenderPropertyListPtr span(sym::SymbolID underline)
    {
        quor::RenderPropertyListPtr made = node();
        made->setProperty(sym::kSym_underline, symbol(underline));
        return made;
    }
    // The first line of the text, drawn.
    void draw(const std::u32string &text, const quor::RenderPropertyListPtr &paragraphStyle = nullptr)
    {
        prepare(text, paragraphStyle ? paragraphStyle : makeStyle(sym::kSym_left));
        bool out = false;
        line.reset(layout().layoutLine(*paragraph, out));
        // A failed ASSERT leaves only this function, not the test that called it; redraw is then
        // skipped and the test goes on without a line.
        ASSERT_TRUE(line);
        redraw();
    }
    void redraw()
    {
        // Only the glyph log and the segments start afresh. Colours, shadows, rectangles and the
        // canvas's own log pile up over several draws, so a test that reads them clears them
        // itself where that matters.
        drawFonts.log.clear();
        canvas.starts.clear();
        canvas.ends.clear();
        quor::DrawContext context(&canvas, false);
        EXPECT_EQ(line->drawChildren(&context, 0, quor::Rectangle()), 1001);
    }
    size_t glyphsDrawn() const
    {
        size_t n = 0;
        // Adds up the batches, because a run may be drawn in more than one call.
        for (const GlyphCall &call : drawFonts.log) n += call.glyphs.size();
        return n;
    }

    DrawFonts drawFonts;
    SegmentCanvas canvas;
    std::unique_ptr<TextLine> line;
};

TEST_F(LineDrawingTest, AdjacentUnderlinedRunsDrawOneLineAndARunWithoutBreaksIt)
{
    ranges.push_back(quor::StyleRange{0, 1, span(sym::kSym_solid)});
    ranges.push_back(quor::StyleRange{2, 3, span(sym::kSym_solid)});
    draw(U"abcd");
    // Equal styles in separate ranges still give separate runs, so each one strokes its own
    // segment.
    ASSERT_EQ(line->lineState.runs.size(), 2u);
    ASSERT_EQ(canvas.starts.size(), 2u);
    // A run's end x names its last pixel.
    EXPECT_FLOAT_EQ(canvas.starts[0].x, 0);
    // The first run covers 0 to 20, and its last pixel is 19. The second segment starts there
    // rather than at 20, so the two meet without a gap.
    EXPECT_FLOAT_EQ(canvas.ends[0].x, 19);
    EXPECT_FLOAT_EQ(canvas.starts[1].x, 19);
    EXPECT_FLOAT_EQ(canvas.ends[1].x, 39);
    // Below the baseline by the position less half the thickness, on one y.
    EXPECT_FLOAT_EQ(canvas.starts[0].y, canvas.starts[1].y);

    ranges.clear();
    ranges.push_back(quor::StyleRange{0, 1, span(sym::kSym_solid)});
    ranges.push_back(quor::StyleRange{2, 3, span(sym::kSym_none)});
    ranges.push_back(quor::StyleRange{4, 5, span(sym::kSym_solid)});
    draw(U"abcdef");
    ASSERT_EQ(line->lineState.runs.size(), 3u);
    ASSERT_EQ(canvas.starts.size(), 2u);
    EXPECT_FLOAT_EQ(canvas.ends[0].x, 19);
    // The middle run has no underline, so the line is not carried on: the third run starts at its
    // own x of 40 instead of at an earlier end.
    EXPECT_FLOAT_EQ(canvas.starts[1].x, line->lineState.runs[2].startX);
    EXPECT_FLOAT_EQ(canvas.starts[1].x, 40);
}

TEST_F(LineDrawingTest, AHyphenatedLineDrawsOneMoreGlyphAndALineEndingInItsOwnDashNone)
{
    boxes.width = 50;
    hyphenator.after = {2};
    draw(U"abcdefgh");
    ASSERT_EQ(line->hyphenHistory & 1, 1);
    ASSERT_FALSE(drawFonts.log.empty());
    // Counted from the line itself, so the check does not depend on where the hyphenator split the
    // word.
    const size_t characters = static_cast<size_t>(line->lastCharIndex - line->firstCharIndex + 1);
    EXPECT_EQ(glyphsDrawn(), characters + 1);
    // The added hyphen is a call of its own after the runs. It belongs to no character, so its x
    // is worked out from the end of the last one.
    const GlyphCall &last = drawFonts.log.back();
    ASSERT_EQ(last.glyphs.size(), 1u);
    EXPECT_EQ(last.glyphs[0], '-');
    const quor::GlyphRecord &end = layout().glyphs()[static_cast<size_t>(line->lastCharIndex)];
    EXPECT_FLOAT_EQ(last.x[0], end.x + end.advance);

    boxes.width = 30;
    draw(U"ab-cdef");
    EXPECT_EQ(line->lastCharIndex, 2);
    // The dash is already one of the line's three characters, and no second one is added.
    EXPECT_EQ(glyphsDrawn(), 3u);
}

TEST_F(LineDrawingTest, AHighlightInARunsMiddleDrawsItThenTheLeftThenTheRight)
{
    quor::setLineHighlightSource(testHighlights);
    // The range includes both ends, so it covers the c and the d.
    g_highlights.push_back(quor::HighlightRange{2, 3, 0xFF00FF00u});
    draw(U"abcdef");
    // The order in the log is the order of drawing, not of the text: the highlighted middle, then
    // what is left of it, then what is right of it.
    ASSERT_EQ(drawFonts.log.size(), 3u);
    EXPECT_EQ(drawFonts.log[0].color, 0xFF00FF00u);
    EXPECT_EQ(drawFonts.log[0].glyphs, (std::vector<int32_t>{'c', 'd'}));
    EXPECT_EQ(drawFonts.log[1].glyphs, (std::vector<int32_t>{'a', 'b'}));
    EXPECT_EQ(drawFonts.log[2].glyphs, (std::vector<int32_t>{'e', 'f'}));
    EXPECT_EQ(drawFonts.log[1].color, drawFonts.log[2].color);
    EXPECT_NE(drawFonts.log[1].color, 0xFF00FF00u);
}

// On a page of a document in a mode that excludes decorations the line asks for no
// highlights and draws its text in one stretch.
TEST_F(LineDrawingTest, ADocumentModeThatExcludesDecorationsDrawsNoHighlights)
{
    quor::setLineHighlightSource(testHighlights);
    g_highlights.push_back(quor::HighlightRange{2, 3, 0xFF00FF00u});
    struct Case {
        bool excludes;
        size_t calls;
    };
    const Case cases[] = {{false, 3}, {true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.excludes);
        ExcludingDocument document;
        document.excludes = c.excludes;
        quor::RenderDocPage page;
        page.setSection(std::make_shared<quor::__RenderDocSection>(&document, nullptr,
                                                                   quorsdk::SharedPtr<quorsdk::IDocSection>(), 2u));
        // This first draw happens without a page. The line learns of the document's mode only
        // through the parent set next, hence the redraw, whose log replaces the first one.
        draw(U"abcdef");
        line->setParent(&page);
        redraw();
        // The page and the document end with this turn of the loop while the line is a member of
        // the fixture, so it must not keep pointing at them.
        line->setParent(nullptr);
        ASSERT_EQ(drawFonts.log.size(), c.calls);
        // Only the first call may have the highlight colour, and only if decorations are not
        // excluded.
        for (const GlyphCall &call : drawFonts.log)
            EXPECT_EQ(call.color == 0xFF00FF00u, !c.excludes && &call == &drawFonts.log[0]);
        line.reset();
    }
}

TEST_F(LineDrawingTest, GlyphsGoInBatchesOfAtMost96AndInvisibleOnesAreSkipped)
{
    // Wide enough for 200 letters of 10, so they stay on one line. They are drawn as 96 + 96 + 8.
    boxes.width = 5000;
    draw(std::u32string(200, U'a'));
    ASSERT_EQ(drawFonts.log.size(), 3u);
    EXPECT_EQ(drawFonts.log[0].glyphs.size(), 96u);
    EXPECT_EQ(drawFonts.log[1].glyphs.size(), 96u);
    EXPECT_EQ(drawFonts.log[2].glyphs.size(), 8u);

    std::vector<quor::GlyphRecord> records(3);
    records[0].glyphId = 'a';
    records[1].glyphId = quor::kInvisibleGlyph;
    records[2].glyphId = 'b';
    records[2].y = 2;
    drawFonts.log.clear();
    DrawFont font(drawFonts.log, 20, 0);
    // The skipped glyph leaves no hole: a and b share one batch, and the b has index 1 there. Its
    // own y of 2 is added to the line's y of -7, which gives -5.
    quor::drawGlyphs(3, records.data(), nullptr, font, 0xFF000000u, -7, quor::TextPaint());
    ASSERT_EQ(drawFonts.log.size(), 1u);
    EXPECT_EQ(drawFonts.log[0].glyphs, (std::vector<int32_t>{'a', 'b'}));
    EXPECT_FLOAT_EQ(drawFonts.log[0].y[1], -5);
}

TEST_F(LineDrawingTest, FillOpacityHalvesTheTextAlphaAndAtZeroDrawsNoDecoration)
{
    struct Case {
        double opacity;
        uint32_t alpha;
        size_t segments;
    } cases[] = {{1, 0xFF, 1}, {0.5, 0x7F, 1}, {0, 0, 0}};
    // 255 * 0.5 is 127.5, cut down to 0x7F. At opacity 0 neither glyphs nor underline reach the
    // canvas; the remaining checks are passed over because the log has no entry to read.
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr style = makeStyle(sym::kSym_left);
        style->setProperty(sym::kSym_fill_opacity, number(c.opacity));
        style->setProperty(sym::kSym_underline, symbol(sym::kSym_solid));
        style->setProperty(sym::kSym_text_color, number(0x336699));
        draw(U"ab", style);
        EXPECT_EQ(canvas.starts.size(), c.segments) << c.opacity;
        if (c.alpha == 0) {
            EXPECT_TRUE(drawFonts.log.empty()) << c.opacity;
            continue;
        }
        ASSERT_EQ(drawFonts.log.size(), 1u) << c.opacity;
        EXPECT_EQ(drawFonts.log[0].color, (c.alpha << 24) | 0x336699u) << c.opacity;
    }
    EXPECT_EQ(quor::multiplyAlpha(0xFF123456u, 0.5f), 0x7F123456u);
    // 0x80 times 4 would overflow the alpha byte and is held at 0xFF. A negative factor is
    // expected to give full alpha as well, not 0. The colour bytes stay as they are.
    EXPECT_EQ(quor::multiplyAlpha(0x80123456u, 4.0f), 0xFF123456u);
    EXPECT_EQ(quor::multiplyAlpha(0x80123456u, -1.0f), 0xFF123456u);
}

TEST_F(LineDrawingTest, ASuperscriptRisesByTwoThirdsOfTheParentAscentAndTheFontsShift)
{
    // Has to come before draw, as the fonts take the shift over when they are made.
    drawFonts.shift = 1.5f;
    quor::RenderPropertyListPtr superscript = node();
    superscript->setProperty(sym::kSym_baseline_style, symbol(sym::kSym_superscript));
    ranges.push_back(quor::StyleRange{2, 3, superscript});
    draw(U"abcd");
    ASSERT_EQ(line->lineState.runs.size(), 2u);
    ASSERT_EQ(drawFonts.log.size(), 2u);
    const quor::TextRun &first = line->lineState.runs[0];
    const quor::TextRun &second = line->lineState.runs[1];
    // The baseline's y measured from the top of the line. As y grows downwards, a rise is
    // subtracted from it; the results are then rounded to whole pixels.
    const double base = static_cast<double>(line->getContentHeight()) - line->baselineOffset;
    // The first run (ascent 10, no baseline style) stays; the second rises by 6.7 + 1.5.
    EXPECT_FLOAT_EQ(drawFonts.log[0].y[0],
                    static_cast<float>(quor::roundToInt(static_cast<float>(base - first.baselineShift))));
    EXPECT_FLOAT_EQ(drawFonts.log[1].y[0], static_cast<float>(quor::roundToInt(
                                               static_cast<float>(base - 6.7 - 1.5 - second.baselineShift))));

    DrawFont font(drawFonts.log, 20, 1.5f);
    // The two thirds are the factor 0.67: 10 * 0.67 + 1.5 = 8.2, while an exact two thirds would
    // give about 8.17 and fail. Negative means upwards.
    EXPECT_FLOAT_EQ(quor::getBaselineAdjustment(font, *superscript, 10), -8.2f);
    EXPECT_FLOAT_EQ(quor::getBaselineAdjustment(font, *superscript, 0), 1.5f);
    EXPECT_FLOAT_EQ(quor::getBaselineAdjustment(font, *node(), 10), 0);
}

TEST_F(LineDrawingTest, AnInvisibleRunOrALineWithoutTextDrawsNothing)
{
    quor::RenderPropertyListPtr hidden = span(sym::kSym_solid);
    hidden->setProperty(sym::kSym_visibility, sym::PropertyValue::makeFalse());
    ranges.push_back(quor::StyleRange{0, 1, hidden});
    draw(U"abcd");
    // Only the c and the d are drawn. The hidden run drops its underline together with its glyphs.
    EXPECT_EQ(glyphsDrawn(), 2u);
    EXPECT_TRUE(canvas.starts.empty());
    // Switches off the text of the whole line; redraw still expects the usual result from
    // drawChildren.
    line->drawText = 0;
    redraw();
    EXPECT_TRUE(drawFonts.log.empty());
}

TEST_F(LineDrawingTest, ARunsTextBackgroundFillsItsTextBoxInItsColourTimesTheOpacity)
{
    quor::RenderPropertyListPtr marked = node();
    marked->setProperty(sym::kSym_text_background_color, number(0x00FF00));
    marked->setProperty(sym::kSym_fill_opacity, number(0.5));
    ranges.push_back(quor::StyleRange{2, 3, marked});
    draw(U"abcd");
    // Drawing the text has already set colours. The rectangles are not cleared, so the count of
    // one below also shows that the text pass filled none.
    canvas.colors.clear();
    line->drawBackground(&canvas, quor::Rectangle());
    ASSERT_EQ(canvas.rects.size(), 1u);
    // Ascent 10, descent -4 in a line of 20: the baseline 4 up, the box 14 high above 4.
    EXPECT_FLOAT_EQ(canvas.rects[0].x, line->lineState.runs[1].startX);
    // The baseline lies at 20 - 4 = 16 from the top, and the ascent of 10 above it gives 6.
    EXPECT_FLOAT_EQ(canvas.rects[0].y, 6);
    EXPECT_FLOAT_EQ(canvas.rects[0].width, 20);
    EXPECT_FLOAT_EQ(canvas.rects[0].height, 14);
    ASSERT_EQ(canvas.colors.size(), 1u);
    EXPECT_EQ(canvas.colors[0], 0x7F00FF00u);

    // Without its text a run has no background either.
    line->drawText = 0;
    canvas.rects.clear();
    line->drawBackground(&canvas, quor::Rectangle());
    EXPECT_TRUE(canvas.rects.empty());
}

TEST_F(LineDrawingTest, BackgroundImagesFillTheLineForTheParagraphAndTheTextBoxOfTheirRun)
{
    struct Case {
        bool paragraphImage, runImage;
        std::vector<std::string> drawn;
    };
    // The line's content box is its four letters wide and its line high.
    const Case cases[] = {
        {true, true, {"translate 0 0", "scale 4 2", "draw paragraph", "translate 20 6", "scale 2 1.4", "draw run"}},
        {false, true, {"translate 20 6", "scale 2 1.4", "draw run"}},
        {true, false, {"translate 0 0", "scale 4 2", "draw paragraph"}},
    };
    for (const Case &c : cases) {
        auto paragraphImage = std::make_shared<NamedImage>("paragraph");
        auto runImage = std::make_shared<NamedImage>("run");
        // The ids 601 and 602 only tie these expectations to the two styles below. A null image
        // stands for one that cannot be had, and nothing is drawn for it.
        EXPECT_CALL(fakes.resources, createImage(601, 1.0))
            .WillOnce(::testing::Return(c.paragraphImage ? paragraphImage : nullptr));
        EXPECT_CALL(fakes.resources, createImage(602, 1.0))
            .WillOnce(::testing::Return(c.runImage ? runImage : nullptr));
        quor::RenderPropertyListPtr paragraphStyle = makeStyle(sym::kSym_left);
        paragraphStyle->setProperty(sym::kSym_text_background_image, symbol(static_cast<sym::SymbolID>(601)));
        quor::RenderPropertyListPtr pictured = node();
        pictured->setProperty(sym::kSym_text_background_image, symbol(static_cast<sym::SymbolID>(602)));
        ranges = {quor::StyleRange{2, 3, pictured}};
        draw(U"abcd", paragraphStyle);
        // Both entries are there in each case, also the one whose image came back null, so drawing
        // has to cope with an empty entry.
        ASSERT_EQ(line->backgroundImages.size(), 2u);
        canvas.log.clear();
        line->drawBackground(&canvas, quor::Rectangle());
        std::vector<std::string> drawn;
        // The save and restore entries are left out of the comparison and only checked for balance
        // below, as an unmatched one would carry a scale over into later drawing.
        for (const std::string &entry : canvas.log)
            if (entry.rfind("save", 0) != 0 && entry.rfind("restore", 0) != 0) drawn.push_back(entry);
        EXPECT_EQ(drawn, c.drawn) << c.paragraphImage << c.runImage;
        EXPECT_EQ(canvas.count("save"), canvas.count("restore"));
        // The run has no colour of its own: only its image.
        EXPECT_TRUE(canvas.rects.empty());
        ::testing::Mock::VerifyAndClearExpectations(&fakes.resources);
    }
}

TEST_F(LineDrawingTest, TextShadowsAreSetForTheirRunOnlyAndTakenOffAfterIt)
{
    quor::RenderPropertyListPtr shadowed = node();
    quorsdk::SharedPtr<quorsdk::__PropertyList> description = quorsdk::__PropertyList::create(nullptr);
    description->setProperty(sym::kSym_horizontal_offset, number(2), true);
    description->setProperty(sym::kSym_vertical_offset, number(2), true);
    shadowed->setProperty(sym::kSym_text_shadows, sym::PropertyValue::makePropertyList(description));
    ranges.push_back(quor::StyleRange{2, 3, shadowed});
    draw(U"abcdef");
    ASSERT_EQ(line->lineState.runs.size(), 3u);
    // Set before the second run's glyphs and removed after them.
    EXPECT_EQ(canvas.shadows, (std::vector<bool>{true, false}));
    EXPECT_EQ(drawFonts.log.size(), 3u);
}

TEST_F(LineDrawingTest, LinksOnAPageAreUnderlinedInTheirVisitedOrUnvisitedColour)
{
    // The link numbers 3 and 4 below are told apart by this source: 3 is visited, 4 is not.
    quor::setVisitedLinkSource(visitedOdd);
    quor::RenderDocPage page(node());
    quor::RenderPropertyListPtr visited = node();
    visited->setProperty(sym::kSym_link_to, number(3));
    quor::RenderPropertyListPtr unvisited = node();
    unvisited->setProperty(sym::kSym_link_to, number(4));
    quorsdk::SharedPtr<quorsdk::__PropertyList> own = quorsdk::__PropertyList::create(nullptr);
    own->setProperty(sym::kSym_text_color, number(0x112233), true);
    unvisited->setProperty(sym::kSym_link_unvisited_style, sym::PropertyValue::makePropertyList(own));
    ranges.push_back(quor::StyleRange{0, 1, visited});
    ranges.push_back(quor::StyleRange{2, 3, unvisited});
    prepare(U"abcd", makeStyle(sym::kSym_left));
    bool out = false;
    line.reset(layout().layoutLine(*paragraph, out));
    ASSERT_TRUE(line);
    // Off a page a link is plain text.
    redraw();
    EXPECT_TRUE(canvas.starts.empty());

    // The same line is drawn again, now with a page above it; its layout does not change, only the
    // colours and the underlines.
    line->setParent(&page);
    redraw();
    ASSERT_EQ(drawFonts.log.size(), 2u);
    uint32_t visitedColor = 0;
    quor::IColorTheme().getVisitedLinkColor(visitedColor);
    EXPECT_EQ(drawFonts.log[0].color, visitedColor);
    // The unvisited link has a style of its own, whose text colour wins over the theme's and is
    // made opaque.
    EXPECT_EQ(drawFonts.log[1].color, 0xFF112233u);
    // Both underlined, as one line.
    ASSERT_EQ(canvas.starts.size(), 2u);
    EXPECT_FLOAT_EQ(canvas.starts[1].x, canvas.ends[0].x);
    // The page is a local that ends before TearDown destroys the line, so the line has to let go
    // of it here.
    line->setParent(nullptr);
}

TEST_F(LineDrawingTest, ARunsPaintTakesItsFillAndStrokeFromItsStyle)
{
    const quor::IColorTheme theme;
    uint32_t themeText = 0, themeBackground = 0;
    theme.getTextColor(themeText);
    theme.getBackgroundColor(themeBackground);
    struct Case {
        // A stroke counts as soon as either its colour or its width is set; the one that is not
        // set is filled in. With only a width, the colour is the theme's text colour.
        bool strokeColor;
        double strokeWidth;
        int textColor;  // -1 unset, -2 the symbol none, else a colour
        uint32_t fill, stroke;
        float width;
        // Mode 1 goes with the rows without a stroke and 4 with those that have one. Without a
        // stroke, the stroke colour is still the theme's text colour, but with its alpha cleared.
        int32_t mode;
    } cases[] = {
        {false, 0, -1, themeText, themeText & 0x00FFFFFFu, 0, 1},
        {false, 0, 0x102030, 0xFF102030u, themeText & 0x00FFFFFFu, 0, 1},
        {false, 0, -2, themeBackground, themeText & 0x00FFFFFFu, 0, 1},
        {true, 0, 0x102030, 0xFF102030u, 0xFF405060u, 2, 4},
        {false, 3, 0x102030, 0xFF102030u, themeText, 3, 4},
    };
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr style = node();
        if (c.strokeColor) style->setProperty(sym::kSym_stroke_color, number(0x405060));
        if (c.strokeWidth != 0) style->setProperty(sym::kSym_stroke_width, number(c.strokeWidth));
        // The symbol none does not mean an unpainted fill: the text takes the theme's background
        // colour and is drawn with it.
        if (c.textColor == -2) style->setProperty(sym::kSym_text_color, symbol(sym::kSym_none));
        if (c.textColor >= 0) style->setProperty(sym::kSym_text_color, number(c.textColor));
        const quor::TextPaint paint = quor::resolveTextPaint(*style, theme, 100);
        EXPECT_EQ(paint.fillColor, c.fill) << c.textColor;
        EXPECT_EQ(paint.strokeColor, c.stroke) << c.textColor;
        EXPECT_FLOAT_EQ(paint.strokeWidth, c.width) << c.textColor;
        EXPECT_EQ(paint.paintMode, c.mode) << c.textColor;
    }
    // A fill of alpha 0 and no stroke paints nothing.
    quor::RenderPropertyListPtr clear = node();
    clear->setProperty(sym::kSym_fill_opacity, number(0));
    EXPECT_EQ(quor::resolveTextPaint(*clear, theme, 20).paintMode, 0);
}

}  // namespace
