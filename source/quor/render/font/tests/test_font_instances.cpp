// Font instances: metrics at a size, character widths, cached glyph metrics and drawing on
// recording and real canvases.
#include <atomic>
#include <cmath>
#include <thread>

#include "FontTestSupport.h"
#include "gfx/Bitmap.h"
#include "render/container/Outline.h"

namespace {

using namespace quorsdk;
using quor::GlyphDrawRecord;
using quor_test::InstanceRef;

// Adds nothing to the shared fixture; it only groups the tests below under one name, so set-up
// belongs in the base.
class InstanceTest : public quor_test::FontFixture {};

// What glyph drawing does to a canvas.
class RecordingCanvas : public quor::__AbstractCanvas {
public:
    // One drawNativeImage call. Only the size of the bitmap is kept, not its pixels, so these
    // records prove placement and the choice of road but not colour.
    struct Image {
        int32_t x, y;
        float alpha;
        int width, height;
    };
    // Glyph drawing has to manage without a graphics context here, because this canvas has none to
    // give.
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return nullptr; }
    int32_t getWidth() const override { return 100; }
    int32_t getHeight() const override { return 100; }
    // Hands out the public field, so a test picks the road by setting transform before it draws:
    // left alone or translated gives masks, scaled gives a path.
    quor::QuorTransform getTransform() const override { return transform; }
    void setSourceRGBA(uint32_t color, float opacity) override { sources.push_back({color, opacity}); }
    void setFillColor(uint32_t color) override { fills.push_back(color); }
    void beginPath() override { ++begins; }
    void closePath() override { ++closes; }
    // The cast is unchecked and holds only while the paths that reach this canvas are SkiaPath
    // objects. The gfx::Path is stored by value, so a test can inspect it after the drawing call
    // has ended.
    void addPath(const quor::AbstractPath *path, float dx, float dy) override
    {
        paths.push_back(static_cast<const quor::SkiaPath *>(path)->getPath());
        offsets.push_back({dx, dy});
    }
    void fill() override { ++filled; }
    void setStrokeColor(uint32_t color) override { strokes.push_back(color); }
    void setLineWidth(float width) override { widths.push_back(width); }
    // Kept apart from fill(): a stroked draw leaves a mode here and filled at 0, which is how the
    // outlined text test tells the two apart.
    void drawPath(int32_t mode) override { modes.push_back(mode); }
    void drawNativeImage(quor::__AbstractImage &image, int32_t x, int32_t y, float alpha, int32_t) override
    {
        // Like addPath, this relies on an unchecked cast, so a mask must arrive as a BitmapImage.
        const gfx::Bitmap &bitmap = static_cast<quor::BitmapImage &>(image).getBitmap();
        images.push_back({x, y, alpha, bitmap.width(), bitmap.height()});
    }

    quor::QuorTransform transform;
    std::vector<std::pair<uint32_t, float>> sources;
    std::vector<uint32_t> fills;
    std::vector<gfx::Path> paths;
    std::vector<std::pair<float, float>> offsets;
    std::vector<Image> images;
    std::vector<uint32_t> strokes;
    std::vector<float> widths;
    std::vector<int32_t> modes;
    // Begins and fills are counted rather than flagged, so that a run drawn as one path (1 and 1)
    // can be told from one path per glyph.
    int begins = 0, closes = 0, filled = 0;
};

// The fields not set here keep the defaults of GlyphDrawRecord. The glyph is passed on unmasked,
// so a test can put bits above the low 16 on purpose.
GlyphDrawRecord recordOf(int32_t glyph, float x, float y)
{
    GlyphDrawRecord r;
    r.glyph = glyph;
    r.x = x;
    r.y = y;
    return r;
}

TEST_F(InstanceTest, MetricsAtTheSize)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef ten(instanceOf(*font, 10));
    EXPECT_TRUE(ten->isValid());
    EXPECT_FLOAT_EQ(ten->getFontSize(), 10);
    EXPECT_FLOAT_EQ(ten->getHorizontalSize(), 10);
    EXPECT_FLOAT_EQ(ten->getVerticalSize(), 10);
    // At size 10 the fixture's metrics are round numbers that the other tests build on: ascent 8,
    // x-height 5, capital height 7.
    EXPECT_FLOAT_EQ(ten->getAscent(), 8);
    EXPECT_FLOAT_EQ(ten->getDescent(), -2);
    EXPECT_FLOAT_EQ(ten->getXHeight(), 5);
    EXPECT_FLOAT_EQ(ten->getCapHeight(), 7);
    // Positions count upwards from the baseline, so the strikethrough is negative here although
    // the overline is positive. Its size is half the x-height: 5 / 2 = 2.5. The overline lies half
    // a unit under the ascent: 8 - 0.5 = 7.5.
    EXPECT_FLOAT_EQ(ten->getStrikethroughPosition(), -2.5f);
    EXPECT_FLOAT_EQ(ten->getOverlinePosition(), 7.5f);
    EXPECT_TRUE(ten->usesIntegralPositions());
    // This instance does not even equal itself, unlike the base class, whose equals() answers true
    // for the same object in the bare instance test. Code that compares instances must not expect
    // reflexivity.
    EXPECT_FALSE(ten->equals(*ten.instance));
    int32_t box[4];
    // The box does not follow the size: it holds 700 and 900 at size 10, where the capital height
    // is only 7.
    ten->getBoundingBox(box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 700);
    EXPECT_EQ(box[2], 900);
    EXPECT_EQ(box[3], 0);
    quor::FontReservedRecord reserved = ten->reservedRecord();
    EXPECT_EQ(reserved.words[0], 0);
    EXPECT_EQ(reserved.words[6], 0);

    struct Case {
        // The position is a ninth of the size, negated: 12 / 9 gives -1.33, 36 / 9 gives -4 and 9
        // / 9 gives -1. The thickness does not shrink in step: sizes 9 and 12 both give 1, and 36
        // gives 2.
        float size, thickness, position;
    } lines[] = {{12, 1.0f, float(-(12.0 / 9.0))}, {36, 2.0f, -4.0f}, {9, 1.0f, -1.0f}};
    for (const Case &c : lines) {
        InstanceRef instance(instanceOf(*font, c.size));
        EXPECT_FLOAT_EQ(instance->getUnderlineThickness(), c.thickness) << c.size;
        EXPECT_FLOAT_EQ(instance->getUnderlinePosition(), c.position) << c.size;
        // Strikethrough and overline share the thickness of the underline at each of these sizes.
        EXPECT_FLOAT_EQ(instance->getStrikethroughThickness(), c.thickness) << c.size;
        EXPECT_FLOAT_EQ(instance->getOverlineThickness(), c.thickness) << c.size;
    }
}

TEST_F(InstanceTest, BaselineShiftsFollowTheAscent)
{
    auto font = quor_test::fixtureFont("F.ttf");
    // An ascent of 10.
    InstanceRef normal(instanceOf(*font, 12.5f));
    // The shift symbol is part of what the instance is made with, so the call without an argument
    // answers for that symbol.
    InstanceRef super(instanceOf(*font, 12.5f, kSym_superscript));
    InstanceRef sub(instanceOf(*font, 12.5f, kSym_subscript));
    // The fixture's ascent is 0.8 of the size, so 12.5 gives exactly 10. It is asserted because
    // the expected shift below is worked out from it.
    ASSERT_FLOAT_EQ(normal->getAscent(), 10);
    EXPECT_EQ(normal->getBaselineShift(), 0.0f);
    // The single-precision 0.33 times the ascent, rounded to float.
    const float shift = float(10.0 * double(0.33f));
    EXPECT_FLOAT_EQ(shift, 3.3f);
    // Superscript is negative because y grows downwards on the canvas. EXPECT_EQ compares exactly,
    // so the product has to be taken in double and rounded once, as in the expected value.
    EXPECT_EQ(super->getBaselineShift(), -shift);
    EXPECT_EQ(sub->getBaselineShift(), shift);
    EXPECT_EQ(normal->getBaselineShift(kSym_normal), 0.0f);
    // The overload with a symbol goes by its argument, not by the instance's own shift: an
    // instance made without a shift still answers for superscript.
    EXPECT_EQ(normal->getBaselineShift(kSym_superscript), -shift);
    EXPECT_EQ(normal->getBaselineShift(kSym_subscript), shift);
}

TEST_F(InstanceTest, CharacterWidthsAndTheirFallbacks)
{
    struct Case {
        const char *fixture;
        // The glyph whose width must equal the hyphen width. For NoHyphen.ttf it is glyph 1, the
        // space, so both the glyph and its 2.5 come from the fallback.
        int32_t hyphenGlyph;
        float hyphen, ellipsis;
    } cases[] = {
        {"F.ttf", 2, 5.0f, 10.0f},
        // No hyphen: the space's glyph and width.
        {"NoHyphen.ttf", 1, 2.5f, 10.0f},
        // No ellipsis: the advance of glyph 0.
        {"NoEllipsis.ttf", 2, 5.0f, 7.0f},
    };
    for (const Case &c : cases) {
        auto font = quor_test::fixtureFont(c.fixture);
        InstanceRef instance(instanceOf(*font, 10));
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(instance->getSpaceGlyph(), 1);
        EXPECT_FLOAT_EQ(instance->getSpaceWidth(), 2.5f);
        EXPECT_FLOAT_EQ(instance->getHyphenWidth(), c.hyphen);
        EXPECT_FLOAT_EQ(instance->getEllipsisWidth(), c.ellipsis);
        EXPECT_FLOAT_EQ(instance->getZeroWidth(), 6.0f);
        EXPECT_FLOAT_EQ(instance->getGlyphWidth(c.hyphenGlyph), c.hyphen);
        // y starts at 1 so that the 0 expected below proves it was written.
        float x = 0, y = 1;
        instance->getGlyphAdvance(4, &x, &y);
        EXPECT_FLOAT_EQ(x, 6.0f);
        EXPECT_FLOAT_EQ(y, 0.0f);
        instance->getAdvanceOf(5, x);
        EXPECT_FLOAT_EQ(x, 6.0f);
        // Glyph 3 keeps its advance of 10 in all three fixtures, yet the ellipsis width of
        // NoEllipsis.ttf falls to 7. What that font lacks is the mapping from the character, not
        // the glyph.
        EXPECT_FLOAT_EQ(instance->getGlyphAdvanceX(3), 10.0f);
    }
    auto noEllipsis = quor_test::fixtureFont("NoEllipsis.ttf");
    InstanceRef instance(instanceOf(*noEllipsis, 10));
    // The ellipsis falls back to glyph 0 and not to the space as the hyphen does, which is where
    // the width of 7 comes from.
    EXPECT_EQ(instance->getEllipsisGlyph(), 0);
}

// The base behaviour over a back-end that answers only the required operations.
class BareInstance : public quor::FontInstance {
public:
    float getAscent() const override { return 10; }
    using FontInstance::getBaselineShift;
    // Overriding this overload alone would hide the one that takes a symbol. The using-declaration
    // above keeps that one callable.
    float getBaselineShift() const override { return 0; }
    float getXHeight() const override { return 5; }
    float getFontSize() const override { return 12; }
    // Knows only the space (3) and x (7); other characters give 0, which sets off the fallbacks of
    // the base class.
    int32_t getGlyphIndex(char32_t c) const override { return c == U' ' ? 3 : c == U'x' ? 7 : 0; }
    // The advance is the glyph number itself, so a width in the test tells which glyph it was
    // taken from.
    float getGlyphAdvanceX(int32_t glyph) const override { return float(glyph); }
};

TEST_F(InstanceTest, BaseDefaultsFollowTheAscentAndTheSpace)
{
    // Held as a raw pointer and given back through release() at the end. The checks are all
    // EXPECT, so a failed one does not return before that call.
    auto *bare = new BareInstance;
    // With nothing better supplied, the capital height and the overline position both take the
    // ascent of 10, and the two sizes take the font size of 12.
    EXPECT_FLOAT_EQ(bare->getCapHeight(), 10);
    EXPECT_FLOAT_EQ(bare->getOverlinePosition(), 10);
    EXPECT_FLOAT_EQ(bare->getOverlineThickness(), bare->getUnderlineThickness());
    EXPECT_FLOAT_EQ(bare->getHorizontalSize(), 12);
    EXPECT_FLOAT_EQ(bare->getVerticalSize(), 12);
    EXPECT_EQ(bare->getBaselineShift(kSym_normal), 0.0f);
    // No hyphen and no zero: the space's glyph and width.
    EXPECT_FLOAT_EQ(bare->getHyphenWidth(), 3);
    EXPECT_FLOAT_EQ(bare->getZeroWidth(), 3);
    EXPECT_FLOAT_EQ(bare->getSpaceWidth(), 3);
    // No ellipsis: glyph 0, whose advance is 0.
    EXPECT_EQ(bare->getEllipsisGlyph(), 0);
    EXPECT_FLOAT_EQ(bare->getEllipsisWidth(), 0);
    quor::GlyphMetrics m;
    // The base version knows the advance but no ink: it still returns 1001, with a width of 0.
    EXPECT_EQ(bare->getGlyphMetrics(7, m), 1001);
    EXPECT_FLOAT_EQ(m.advance, 7);
    EXPECT_EQ(m.width, 0);
    float y = 1;
    // Either output may be left out: a null x is accepted while y is still written, going from 1
    // to 0.
    bare->getGlyphAdvance(7, nullptr, &y);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(bare->usesIntegralPositions());
    EXPECT_TRUE(bare->equals(*bare));
    EXPECT_EQ(bare->getFont(), nullptr);
    bare->release();
}

TEST_F(InstanceTest, GlyphIndicesStayBelowTheGlyphCount)
{
    auto font = quor_test::fixtureFont("CmapPastEnd.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    // 'Z' gives glyph 0 while its neighbour 'Y' still gives 4, so turning one mapping into glyph 0
    // must leave the others alone.
    EXPECT_EQ(instance->getGlyphIndex('Z'), 0);
    EXPECT_EQ(instance->getGlyphIndex('Y'), 4);
    EXPECT_EQ(instance->getGlyphIndex(0xE000), 0);
}

// Counts the metrics computations.
class CountingInstance : public quor::SkiaFontInstance {
public:
    using SkiaFontInstance::SkiaFontInstance;
    std::atomic<int> computed{0};
    // Reached through getGlyphMetrics() when no stored answer exists, so the counter counts cache
    // misses and not requests.
    int32_t computeGlyphMetrics(int32_t glyph, quor::GlyphMetrics &metrics) override
    {
        ++computed;
        return SkiaFontInstance::computeGlyphMetrics(glyph, metrics);
    }
};

TEST_F(InstanceTest, GlyphMetricsAreComputedOnce)
{
    auto font = quor_test::fixtureFont("F.ttf");
    gfx::ScalerRec rec;
    rec.size = 10;
    // Built by hand, because instanceOf() would not make the counting subclass. The constructor
    // receives a raw font pointer, and font stays in scope past release().
    auto *instance = new CountingInstance(font.get(), rec, font->getTypeface(), kSym_normal);
    quor::GlyphMetrics first, second;
    EXPECT_EQ(instance->getGlyphMetrics(4, first), 1001);
    EXPECT_EQ(instance->getGlyphMetrics(4, second), 1001);
    // Two requests, one computation. The checks below read the second result, so they cover what
    // the cache hands back and not just what was computed.
    EXPECT_EQ(instance->computed.load(), 1);
    // Left and top run from the pen to the mask's corner, with y downwards. Glyph 4 thus covers x
    // 1..5 and y -7..0, the numbers behind most positions expected in the drawing tests.
    EXPECT_EQ(second.left, 1);
    EXPECT_EQ(second.top, -7);
    EXPECT_EQ(second.width, 4);
    EXPECT_EQ(second.height, 7);
    EXPECT_FLOAT_EQ(second.advance, 6);
    instance->release();
}

TEST_F(InstanceTest, BrokenGlyphsAndSizesDrawNothing)
{
    auto truncated = quor_test::fixtureFont("TruncatedGlyf.ttf");
    InstanceRef broken(instanceOf(*truncated, 10));
    quor::GlyphMetrics m;
    // A glyph that cannot be read is not an error to the caller: the metrics call returns 1001 and
    // the mask is empty.
    EXPECT_EQ(broken->getGlyphMetrics(4, m), 1001);
    EXPECT_EQ(m.width, 0);
    auto canvas = std::make_shared<RecordingCanvas>();
    std::shared_ptr<quor::__AbstractCanvas> handle = canvas;
    GlyphDrawRecord records[] = {recordOf(4, 10, 10), recordOf(5, 20, 10)};
    EXPECT_EQ(broken->drawGlyphs(&handle, 0, records, 2, 0), 1001);
    EXPECT_TRUE(canvas->images.empty());
    EXPECT_EQ(canvas->filled, 0);
    // The call above may have set a colour. Clearing it lets the last check show that the invalid
    // instances did not set one.
    canvas->sources.clear();

    auto font = quor_test::fixtureFont("F.ttf");
    // Zero, negative, not-a-number and infinite sizes still yield an instance. Callers get a
    // non-null object that reports itself invalid and answers 0, so they need no null check for a
    // bad size.
    for (float size : {0.0f, -3.0f, NAN, INFINITY}) {
        InstanceRef instance(instanceOf(*font, size));
        ASSERT_TRUE(instance.instance);
        EXPECT_FALSE(instance->isValid());
        EXPECT_EQ(instance->getGlyphIndex('A'), 0);
        EXPECT_EQ(instance->getAscent(), 0.0f);
        // Drawing with an invalid instance returns 1001 and stops before it touches the canvas:
        // not even the source colour is set.
        EXPECT_EQ(instance->drawGlyphs(&handle, 0, records, 2, 0), 1001);
        int32_t glyph = 4;
        EXPECT_EQ(instance->drawGlyph(&handle, &glyph, 1, 1, 0), 1001);
    }
    EXPECT_TRUE(canvas->images.empty());
    EXPECT_EQ(canvas->filled, 0);
    EXPECT_TRUE(canvas->sources.empty());
}

TEST_F(InstanceTest, ColoursAreOpaqueUnlessTheyCarryAlpha)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    struct Case {
        // An alpha byte of 0 is read as opaque, so 0x00FF0000 becomes 0xFFFF0000. Any other alpha
        // is kept: 0x80 is 128, which makes the image alpha 128 / 255, about 0.5.
        uint32_t color, source;
        float alpha;
    } cases[] = {{0x00FF0000u, 0xFFFF0000u, 1.0f}, {0x80FF0000u, 0x80FF0000u, 128.0f / 255.0f}};
    for (const Case &c : cases) {
        auto canvas = std::make_shared<RecordingCanvas>();
        std::shared_ptr<quor::__AbstractCanvas> handle = canvas;
        int32_t glyph = 4;
        EXPECT_EQ(instance->drawGlyph(&handle, &glyph, 3, 20, c.color), 1001);
        ASSERT_EQ(canvas->sources.size(), 1u);
        EXPECT_EQ(canvas->sources[0].first, c.source);
        // The opacity passed beside the colour stays 1 even for the half-transparent case; the
        // alpha travels in the colour and in the image call.
        EXPECT_EQ(canvas->sources[0].second, 1.0f);
        ASSERT_EQ(canvas->images.size(), 1u);
        EXPECT_FLOAT_EQ(canvas->images[0].alpha, c.alpha);
        // The mask lands at the pen plus the glyph's own offset: 3 + 1 across and 20 - 7 down.
        EXPECT_EQ(canvas->images[0].x, 3 + 1);
        EXPECT_EQ(canvas->images[0].y, 20 - 7);
    }
}

TEST_F(InstanceTest, TranslatedCanvasDrawsOneMaskPerInkedGlyph)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    auto canvas = std::make_shared<RecordingCanvas>();
    // A translation, even a fractional one, keeps the mask road. The positions expected below do
    // not contain 15.5 or -4, since applying the transform is left to the canvas.
    canvas->transform = quor::QuorTransform::makeTranslate(15.5, -4);
    std::shared_ptr<quor::__AbstractCanvas> handle = canvas;
    // The pens are chosen to fix the rounding. 10.7 must give 10, which rules out rounding to
    // nearest, and -0.5 must give 0, which rules out rounding down.
    GlyphDrawRecord records[] = {recordOf(4, 10.7f, 20.9f), recordOf(1, 30, 20), recordOf(5, -0.5f, 20),
                                 recordOf(0x10000 | 2, 40, 30)};
    EXPECT_EQ(instance->drawGlyphs(&handle, 0xFF000000u, records, 4, 0), 1001);
    ASSERT_EQ(canvas->images.size(), 3u);  // the space has no ink
    EXPECT_EQ(canvas->images[0].x, 10 + 1);
    EXPECT_EQ(canvas->images[0].y, 20 - 7);
    EXPECT_EQ(canvas->images[0].width, 4);
    EXPECT_EQ(canvas->images[0].height, 7);
    // The pen is cut to an integer before the offset is added: -0.5 becomes 0, then 0 + 1 = 1.
    // Adding first would give 0.5 and end at 0.
    EXPECT_EQ(canvas->images[1].x, 0 + 1);
    EXPECT_EQ(canvas->images[1].y, 20 - 5);
    // The low 16 bits name the glyph: the hyphen.
    EXPECT_EQ(canvas->images[2].x, 40 + 1);
    EXPECT_EQ(canvas->images[2].y, 30 - 3);
    EXPECT_EQ(canvas->images[2].height, 1);
    EXPECT_EQ(canvas->filled, 0);
    // An empty run is accepted by drawGlyphs with 1001 and draws nothing, whereas drawText answers
    // 1007 for it.
    EXPECT_EQ(instance->drawGlyphs(&handle, 0, records, 0, 0), 1001);
    EXPECT_EQ(canvas->images.size(), 3u);
}

TEST_F(InstanceTest, ScaledCanvasFillsOnePathWithGlyphsAtTheirPens)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    auto canvas = std::make_shared<RecordingCanvas>();
    // Any mask would have to be stretched under this scale, so the outlines are filled instead and
    // the canvas does the scaling.
    canvas->transform = quor::QuorTransform::makeScale(2, 2);
    std::shared_ptr<quor::__AbstractCanvas> handle = canvas;
    GlyphDrawRecord records[] = {recordOf(4, 10.5f, 20), recordOf(1, 15, 20), recordOf(5, 30, 40)};
    // The expectation has to be in place before the drawing call. One path must serve the whole
    // run, however many glyphs it has.
    EXPECT_CALL(fakes.graphics, createPath()).Times(1);
    EXPECT_EQ(instance->drawGlyphs(&handle, 0x00336699u, records, 3, 0), 1001);
    EXPECT_TRUE(canvas->images.empty());
    EXPECT_EQ(canvas->begins, 1);
    EXPECT_EQ(canvas->filled, 1);
    ASSERT_EQ(canvas->paths.size(), 1u);
    // The glyphs are already placed inside the path, so it is added without an offset; a second
    // offset would move them twice.
    EXPECT_EQ(canvas->offsets[0], std::make_pair(0.0f, 0.0f));
    ASSERT_EQ(canvas->fills.size(), 1u);
    // The path road uses the fill colour rather than the source colour, and makes a zero alpha
    // opaque in the same way.
    EXPECT_EQ(canvas->fills[0], 0xFF336699u);
    // Two rectangles, each where its outline lies from its own pen.
    const gfx::Path &path = canvas->paths[0];
    gfx::Path::Iter iter(path);
    gfx::Path::Verb verb;
    gfx::Point points[4];
    // Each contour opens with one move, so the moves count the contours and give their starting
    // points. Three records lead to two, as the space adds none.
    std::vector<gfx::Point> moves;
    while (iter.next(verb, points))
        if (verb == gfx::Path::Verb::Move) moves.push_back(points[0]);
    ASSERT_EQ(moves.size(), 2u);
    // The fraction of the pen survives here, unlike on the mask road: 10.5 + 1 = 11.5.
    EXPECT_FLOAT_EQ(moves[0].x, 10.5f + 1);
    EXPECT_FLOAT_EQ(moves[0].y, 20);
    EXPECT_FLOAT_EQ(moves[1].x, 30 + 1);
    EXPECT_FLOAT_EQ(moves[1].y, 40);
    gfx::Rect bounds = path.bounds();
    // The bounds are the union of 11.5..15.5 by 13..20 and 31..35 by 35..40. They are in unscaled
    // units, so the factor of 2 has not been applied twice.
    EXPECT_FLOAT_EQ(bounds.left, 11.5f);
    EXPECT_FLOAT_EQ(bounds.top, 13);
    EXPECT_FLOAT_EQ(bounds.right, 35);
    EXPECT_FLOAT_EQ(bounds.bottom, 40);
}

TEST_F(InstanceTest, GlyphsTooLargeForAMaskTakeThePathRoad)
{
    auto font = quor_test::fixtureFont("F.ttf");
    // The capital is 4200 pixels high at 6000.
    InstanceRef instance(instanceOf(*font, 6000));
    auto canvas = std::make_shared<RecordingCanvas>();
    std::shared_ptr<quor::__AbstractCanvas> handle = canvas;
    GlyphDrawRecord records[] = {recordOf(4, 0, 5000), recordOf(2, 3000, 5000)};
    // The road is chosen for each glyph and not for the run: with an untransformed canvas, one
    // call sends the hyphen out as a mask and the capital as a path.
    EXPECT_EQ(instance->drawGlyphs(&handle, 0, records, 2, 0), 1001);
    ASSERT_EQ(canvas->images.size(), 1u);  // the hyphen is small enough
    EXPECT_EQ(canvas->filled, 1);
    ASSERT_EQ(canvas->paths.size(), 1u);
    EXPECT_FLOAT_EQ(canvas->paths[0].bounds().top, 5000 - 4200);
}

TEST_F(InstanceTest, DrawTextWithoutStrokeIsDrawGlyphs)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    GlyphDrawRecord records[] = {recordOf(4, 10, 20), recordOf(5, 20, 20)};
    // Two canvases keep the recordings apart, so the calls can be compared one by one.
    auto viaText = std::make_shared<RecordingCanvas>();
    auto viaGlyphs = std::make_shared<RecordingCanvas>();
    std::shared_ptr<quor::__AbstractCanvas> a = viaText, b = viaGlyphs;
    EXPECT_EQ(instance->drawText(&a, 0x123456u, records, 2, nullptr), 1001);
    EXPECT_EQ(instance->drawGlyphs(&b, 0x123456u, records, 2, 1), 1001);
    ASSERT_EQ(viaText->images.size(), viaGlyphs->images.size());
    for (size_t i = 0; i < viaText->images.size(); ++i) {
        EXPECT_EQ(viaText->images[i].x, viaGlyphs->images[i].x);
        EXPECT_EQ(viaText->images[i].y, viaGlyphs->images[i].y);
    }
    EXPECT_EQ(viaText->sources, viaGlyphs->sources);
    // drawText refuses a run without glyphs or without records with 1007. These calls come after
    // the comparison so that they cannot disturb it.
    EXPECT_EQ(instance->drawText(&a, 0, records, 0, nullptr), 1007);
    EXPECT_EQ(instance->drawText(&a, 0, nullptr, 2, nullptr), 1007);
}

TEST_F(InstanceTest, OutlinesArePointsFromThePen)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    quor::Outline outline;
    ASSERT_TRUE(instance->getGlyphOutline(4, outline));
    ASSERT_EQ(outline.contourCount, 1);
    ASSERT_GE(outline.pointCount, 4);
    // A contour end is the index of its last point, not one past it, so a single contour ends at
    // pointCount - 1.
    EXPECT_EQ(outline.contourEnds[0], outline.pointCount - 1);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < outline.pointCount; ++i) {
        EXPECT_EQ(outline.onCurve[i], 1);
        // Points are stored flat as x, y pairs: point i has its x at 2 * i and its y at 2 * i + 1.
        // The extremes must match the mask of glyph 4, x 1..5 and y -7..0.
        minX = std::min(minX, outline.points[2 * i]);
        maxX = std::max(maxX, outline.points[2 * i]);
        minY = std::min(minY, outline.points[2 * i + 1]);
        maxY = std::max(maxY, outline.points[2 * i + 1]);
    }
    EXPECT_FLOAT_EQ(minX, 1);
    EXPECT_FLOAT_EQ(maxX, 5);
    EXPECT_FLOAT_EQ(minY, -7);
    EXPECT_FLOAT_EQ(maxY, 0);

    // Curves bring control points; each contour is closed.
    auto dejaVu = quor_test::dejaVuFont("DejaVuSans.ttf");
    InstanceRef curved(instanceOf(*dejaVu, 20));
    quor::Outline o;
    ASSERT_TRUE(curved->getGlyphOutline(curved->getGlyphIndex(U'o'), o));
    // The letter o has an outer and an inner contour.
    EXPECT_EQ(o.contourCount, 2);
    int controls = 0;
    // An onCurve of 0 marks a control point. The rectangle above had none; here there must be
    // some.
    for (int i = 0; i < o.pointCount; ++i) controls += o.onCurve[i] == 0;
    EXPECT_GT(controls, 0);

    // The space has none: the outline is left as it was.
    quor::Outline none;
    // False means there is nothing to draw, so a caller has to test the result before it uses the
    // outline.
    EXPECT_FALSE(instance->getGlyphOutline(1, none));
    EXPECT_EQ(none.pointCount, 0);
    EXPECT_EQ(none.contourCount, 0);
}

TEST_F(InstanceTest, OutlinedTextStrokesTheOutlinesOnce)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    auto canvas = std::make_shared<RecordingCanvas>();
    std::shared_ptr<quor::__AbstractCanvas> handle = canvas;
    GlyphDrawRecord records[] = {recordOf(4, 10, 20), recordOf(1, 16, 20), recordOf(5, 30, 40)};
    quor::TextStrokeStyle style;
    // The style has its own fill colour, which replaces the text colour given to drawText: the
    // white passed below must not show up among the sources.
    style.strokeColor = 0xFF112233u;
    style.fillColor = 0x80445566u;
    style.lineWidth = 1.5f;
    style.drawMode = 4;
    EXPECT_EQ(instance->drawText(&handle, 0xFFFFFFFFu, records, 3, &style), 1001);
    ASSERT_EQ(canvas->sources.size(), 1u);
    EXPECT_EQ(canvas->sources[0], std::make_pair(0x80445566u, 1.0f));
    EXPECT_EQ(canvas->strokes, std::vector<uint32_t>{0xFF112233u});
    EXPECT_EQ(canvas->widths, std::vector<float>{1.5f});
    // The draw mode is handed to the canvas unchanged, in a single drawPath call for the whole
    // run.
    EXPECT_EQ(canvas->modes, std::vector<int32_t>{4});
    EXPECT_EQ(canvas->begins, 1);
    EXPECT_EQ(canvas->filled, 0);
    EXPECT_TRUE(canvas->images.empty());
    ASSERT_EQ(canvas->paths.size(), 1u);
    // Both rectangles at their pens.
    gfx::Rect bounds = canvas->paths[0].bounds();
    EXPECT_FLOAT_EQ(bounds.left, 11);
    EXPECT_FLOAT_EQ(bounds.top, 13);
    EXPECT_FLOAT_EQ(bounds.right, 35);
    EXPECT_FLOAT_EQ(bounds.bottom, 40);
    EXPECT_EQ(instance->drawText(&handle, 0, records, 0, &style), 1007);
}

// On the software canvas both roads put the text colour where the glyph is.
TEST_F(InstanceTest, GlyphsDrawInTheTextColourOnTheSoftwareCanvas)
{
    auto font = quor_test::fixtureFont("F.ttf");
    InstanceRef instance(instanceOf(*font, 10));
    for (float scale : {1.0f, 2.0f}) {
        gfx::Bitmap bitmap;
        // 40 by 40 pixels also hold the scaled case, where the capital covers x 12..20 and y
        // 16..30.
        ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 40, 40));
        ASSERT_TRUE(bitmap.tryAllocPixels());
        std::shared_ptr<quor::__AbstractCanvas> canvas = std::make_shared<quor::__SkiaCanvas>(bitmap);
        canvas->scale(scale, scale);
        GlyphDrawRecord records[] = {recordOf(4, 5, 15)};
        EXPECT_EQ(instance->drawGlyphs(&canvas, 0x0000FF00u, records, 1, 0), 1001);
        // The capital covers x 6..10 and y 8..15 before scaling.
        auto pixel = [&](float x, float y) {
            return static_cast<const uint8_t *>(bitmap.getAddr(int(x * scale), int(y * scale)));
        };
        // Unscaled coordinates go in: at scale 2 the point 8, 11 reads pixel 16, 22. The bytes lie
        // in the order blue, green, red, alpha.
        const uint8_t *inside = pixel(8, 11);
        EXPECT_EQ(inside[0], 0) << scale;    // blue
        EXPECT_EQ(inside[1], 255) << scale;  // green
        EXPECT_EQ(inside[2], 0) << scale;    // red
        EXPECT_EQ(inside[3], 255) << scale;
        // These points lie left of and above the capital. An alpha of 0 shows that nothing was
        // drawn there, which catches a misplaced glyph on either road.
        EXPECT_EQ(pixel(3, 11)[3], 0) << scale;
        EXPECT_EQ(pixel(8, 5)[3], 0) << scale;
    }
}

// Four threads draw with one instance on canvases of their own, on both roads.
TEST_F(InstanceTest, ThreadsDrawWithOneInstance)
{
    auto font = quor_test::dejaVuFont("DejaVuSans.ttf");
    InstanceRef instance(instanceOf(*font, 14));
    const char32_t text[] = U"Sphinx of black quartz, judge my vow.";
    // Filled before the threads start and only read by them, so it needs no lock.
    std::vector<GlyphDrawRecord> records;
    float x = 2;
    for (const char32_t *c = text; *c; ++c) {
        int32_t glyph = instance->getGlyphIndex(*c);
        records.push_back(recordOf(glyph, x, 20));
        x += instance->getGlyphWidth(glyph);
    }
    // Sized up front so that each thread writes its own element and the vector never reallocates
    // under them.
    std::vector<long> ink(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            gfx::Bitmap bitmap;
            ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 320, 60));
            ASSERT_TRUE(bitmap.tryAllocPixels());
            std::shared_ptr<quor::__AbstractCanvas> canvas = std::make_shared<quor::__SkiaCanvas>(bitmap);
            for (int pass = 0; pass < 10; ++pass) {
                // Without the saved frame the scales would multiply from pass to pass, 1.5, 2.25
                // and so on, and push the text off the bitmap.
                canvas->saveFrame();
                // In any pass two of the threads scale and two do not, so the mask road and the
                // path road run against the same instance at once.
                if ((pass + t) % 2) canvas->scale(1.5f, 1.5f);
                instance->drawGlyphs(&canvas, 0x000000FFu, records.data(), int32_t(records.size()), 0);
                canvas->restoreFrame();
                // The results are dropped; the calls are there so that threads also ask for these
                // values at the same time.
                instance->getHyphenWidth();
                instance->getCapHeight();
            }
            const uint8_t *pixels = static_cast<const uint8_t *>(bitmap.getPixels());
            // Steps over whole pixels and adds up their first byte, blue, which is the text
            // colour. If an ASSERT above leaves the thread early, its sum stays 0 and the final
            // check fails.
            for (size_t i = 0; i < bitmap.byteSize(); i += 4) ink[size_t(t)] += pixels[i];
        });
    }
    // The threads hold references to locals of this test, so they must be joined before the sums
    // are read and the locals go.
    for (std::thread &thread : threads) thread.join();
    for (long sum : ink) EXPECT_GT(sum, 0);
}

}  // namespace
