// The canvas: pixel formats, paths, strokes and dashes, gradients, shadows, clips, bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Canvas.h"

namespace {

// Channels in BGRA8888's byte order. As ints they print as numbers in a failed expectation, where
// bytes would print as characters.
struct Bgra {
    int b, g, r, a;
};

// A canvas over its own zeroed BGRA pixels.
class CanvasTest : public ::testing::Test {
protected:
    // May be called again inside a test to start over on cleared pixels of another size. A failed
    // ASSERT here returns from make alone, not from the test that called it.
    void make(int w, int h)
    {
        bitmap.setConfig(gfx::PixelConfig::BGRA8888, w, h);
        ASSERT_TRUE(bitmap.tryAllocPixels());
        canvas.reset(new gfx::Canvas(bitmap));
        ASSERT_TRUE(canvas->isValid());
    }
    // The point must lie inside the bitmap, because getAddr gives null outside it and the result
    // is read at once.
    Bgra at(int x, int y) const
    {
        const auto *p = static_cast<const uint8_t *>(bitmap.getAddr(x, y));
        return Bgra{p[0], p[1], p[2], p[3]};
    }
    void SetUp() override { make(64, 48); }

    // The canvas draws into the pixels this bitmap holds, so at() sees the result without asking
    // the canvas. Being declared first, the bitmap is destroyed after the canvas.
    gfx::Bitmap bitmap;
    std::unique_ptr<gfx::Canvas> canvas;
};

TEST_F(CanvasTest, FillsPremultipliedBgraBytes)
{
    canvas->drawColor(0xFFFF0000u);
    const auto *p = static_cast<const uint8_t *>(bitmap.getAddr(3, 4));
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x00, 0x00, 0xFF, 0xFF}));

    make(4, 4);
    canvas->drawColor(0x80FF0000u);
    // The pointer has to be fetched again, since make has replaced the pixels. Half-transparent
    // red is stored premultiplied: 255 * 128 / 255 = 128, so red and alpha are both 0x80.
    p = static_cast<const uint8_t *>(bitmap.getAddr(1, 1));
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x00, 0x00, 0x80, 0x80}));
}

TEST(CanvasFormats, SixteenBitFormatsOverCallerMemory)
{
    struct Case {
        gfx::PixelConfig config;
        // Opaque red as a whole word: 565 has its five red bits at the top, 4444 has red in the
        // top nibble and alpha in the lowest.
        uint16_t red;
    } cases[] = {{gfx::PixelConfig::RGB565, 0xF800}, {gfx::PixelConfig::ARGB4444, 0xF00F}};
    for (const Case &c : cases) {
        // Rows padded to 16 bytes; the padding stays untouched.
        std::vector<uint16_t> memory(8 * 3, 0x1234);
        gfx::Bitmap bitmap;
        // The stride of 16 bytes is 8 words, of which 5 are pixels and 3 are padding.
        ASSERT_TRUE(bitmap.setConfig(c.config, 5, 3, 16));
        bitmap.setPixels(memory.data());
        {
            // The canvas is destroyed before the memory is read, so the test does not depend on
            // when a 16-bit canvas writes its pixels back.
            gfx::Canvas canvas(bitmap);
            ASSERT_TRUE(canvas.isValid());
            canvas.drawColor(0xFFFF0000u);
        }
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) EXPECT_EQ(memory[y * 8 + x], c.red) << x << "," << y;
            EXPECT_EQ(memory[y * 8 + 7], 0x1234);
        }
    }
}

TEST(CanvasFormats, BitmapWithoutPixelsGetsItsOwnAndEmptyOneDrawsNothing)
{
    gfx::Bitmap bitmap;
    // Only the config is set, with no pixels allocated, so the canvas has to supply them. The
    // result is therefore read through getBitmap().
    bitmap.setConfig(gfx::PixelConfig::BGRA8888, 3, 3);
    gfx::Canvas canvas(bitmap);
    ASSERT_TRUE(canvas.isValid());
    canvas.drawColor(0xFF00FF00u);
    EXPECT_EQ(static_cast<const uint8_t *>(canvas.getBitmap().getAddr(2, 2))[1], 0xFF);

    // The braces matter: with parentheses this line would declare a function. Drawing on the
    // invalid canvas has no result to check, so getting through the calls is the test.
    gfx::Canvas none{gfx::Bitmap()};
    EXPECT_FALSE(none.isValid());
    none.drawColor(0xFF00FF00u);
    gfx::Path path;
    path.addRect(gfx::Rect{0, 0, 10, 10});
    none.drawPath(path, gfx::Paint());
}

// The setters first move properties off their defaults, so that the expectations show what reset
// does and not merely how a new Paint starts.
TEST_F(CanvasTest, PaintDefaultsAndReset)
{
    gfx::Paint paint;
    paint.setColor(0xFF0000FFu);
    paint.setStyle(gfx::Paint::Style::Stroke);
    paint.setStrokeWidth(3);
    paint.setStrokeCap(gfx::Paint::Cap::Round);
    paint.setStrokeMiter(9);
    paint.setAntiAlias(true);
    float dash[] = {2, 2};
    paint.setDash(gfx::DashEffect::make(dash, 2, 0));
    paint.reset();
    EXPECT_EQ(paint.getColor(), 0xFF000000u);
    EXPECT_EQ(paint.getStyle(), gfx::Paint::Style::Fill);
    EXPECT_EQ(paint.getStrokeWidth(), 0);
    EXPECT_EQ(paint.getStrokeCap(), gfx::Paint::Cap::Butt);
    EXPECT_EQ(paint.getStrokeJoin(), gfx::Paint::Join::Miter);
    EXPECT_EQ(paint.getStrokeMiter(), 4);
    EXPECT_FALSE(paint.isAntiAlias());
    EXPECT_FALSE(paint.getDash());
}

// The stroke width is left at its default of 0, which draws a line one pixel wide. Centred on y =
// 10.5 it spans 10 to 11, exactly row 10, so even with anti-aliasing rows 9 and 11 stay white.
TEST_F(CanvasTest, HairlineAtHalfPixelCoversOneRow)
{
    canvas->drawColor(0xFFFFFFFFu);
    gfx::Path line;
    line.moveTo(2, 10.5f);
    line.lineTo(60, 10.5f);
    gfx::Paint paint;
    paint.setStyle(gfx::Paint::Style::Stroke);
    paint.setAntiAlias(true);
    canvas->drawPath(line, paint);
    // The loop keeps two pixels away from each end of the line, so the result does not hang on how
    // the ends are drawn.
    for (int x = 4; x < 58; ++x) {
        EXPECT_EQ(at(x, 10).r, 0) << x;
        EXPECT_EQ(at(x, 9).r, 255) << x;
        EXPECT_EQ(at(x, 11).r, 255) << x;
    }
}

// The pattern starts over, phase included, at each moveTo, so both lines must give the same four
// pieces. Had it run on, the second line would begin inside the dash that the first one cut off at
// 20.
TEST_F(CanvasTest, DashesRestartOnEveryContour)
{
    gfx::Path path;
    path.moveTo(0, 5);
    path.lineTo(20, 5);
    path.moveTo(0, 10);
    path.lineTo(20, 10);
    float intervals[] = {4, 2, 7};  // the odd last length is dropped
    // The phase of 1 enters the first dash one unit in, which leaves 3 of its 4 units. The last
    // dash would run from 17 to 21 but is cut at the line's end.
    auto dash = gfx::DashEffect::make(intervals, 3, 1);
    ASSERT_TRUE(dash);
    EXPECT_EQ(dash->intervals().size(), 2u);
    gfx::Path out;
    dash->apply(path, out, 0.1f);
    // Both contours: on 0..3, off 3..5, on 5..9, off 9..11, on 11..15, off, on 17..20.
    gfx::Path::Iter it(out);
    gfx::Path::Verb verb;
    gfx::Point p[4];
    std::vector<std::pair<float, float>> dashes;
    float from = 0;
    while (it.next(verb, p)) {
        if (verb == gfx::Path::Verb::Move) from = p[0].x;
        // A Line's end is in p[1]. Moving from along with it means that a dash made of several
        // Lines would show up as several pieces and fail the count.
        if (verb == gfx::Path::Verb::Line) dashes.push_back({from, p[1].x}), from = p[1].x;
    }
    std::vector<std::pair<float, float>> expected = {{0, 3}, {5, 9}, {11, 15}, {17, 20}};
    expected.insert(expected.end(), expected.begin(), expected.end());
    ASSERT_EQ(dashes.size(), expected.size());
    for (size_t i = 0; i < dashes.size(); ++i) {
        EXPECT_NEAR(dashes[i].first, expected[i].first, 1e-4);
        EXPECT_NEAR(dashes[i].second, expected[i].second, 1e-4);
    }
}

// The refused patterns are a negative length, lengths that add up to zero and so would never
// advance along the path, a single length with no gap to pair with, and a null array.
TEST(DashEffect, RefusedPatterns)
{
    float negative[] = {4, -1};
    float zero[] = {0, 0};
    float one[] = {3};
    EXPECT_FALSE(gfx::DashEffect::make(negative, 2, 0));
    EXPECT_FALSE(gfx::DashEffect::make(zero, 2, 0));
    EXPECT_FALSE(gfx::DashEffect::make(one, 1, 0));
    EXPECT_FALSE(gfx::DashEffect::make(nullptr, 2, 0));
    // A tiny on length over a long path stays bounded.
    float tiny[] = {1e-6f, 1e-6f};
    // One on and off pair covers 2e-6, so a line of 1e6 would hold 5e11 dashes. The pattern itself
    // is valid, which leaves it to apply to bound its output.
    auto dash = gfx::DashEffect::make(tiny, 2, 0);
    ASSERT_TRUE(dash);
    gfx::Path path, out;
    path.moveTo(0, 0);
    path.lineTo(1e6f, 0);
    dash->apply(path, out, 0.1f);
    EXPECT_LE(out.countVerbs(), 2000004u);
}

TEST_F(CanvasTest, WindingAndEvenOddHoles)
{
    // Counter-clockwise outer square, clockwise inner one: a hole under the winding rule.
    gfx::Path path;
    path.addRect(gfx::Rect{0, 0, 40, 40});
    // This square goes right along the top and then down, while addRect goes down the left side
    // first. Opposite directions cancel to a winding number of 0 inside the inner square.
    path.moveTo(10, 10);
    path.lineTo(30, 10);
    path.lineTo(30, 30);
    path.lineTo(10, 30);
    path.close();
    canvas->drawPath(path, gfx::Paint());
    EXPECT_EQ(at(20, 20).a, 0);
    EXPECT_EQ(at(5, 5).a, 255);

    // Two counter-clockwise squares: filled under winding, a hole under even-odd.
    for (auto rule : {gfx::Path::FillType::Winding, gfx::Path::FillType::EvenOdd}) {
        // The pixels are cleared directly, because a hole only shows as alpha 0 if nothing is left
        // there from the drawing before.
        std::memset(bitmap.getPixels(), 0, bitmap.byteSize());
        gfx::Path nested;
        nested.addRect(gfx::Rect{0, 0, 40, 40});
        nested.addRect(gfx::Rect{10, 10, 30, 30});
        nested.setFillType(rule);
        canvas->drawPath(nested, gfx::Paint());
        // A point inside both squares has winding number 2, which is not zero and so is filled.
        // The same two crossings are an even number, which leaves a hole.
        EXPECT_EQ(at(20, 20).a, rule == gfx::Path::FillType::Winding ? 255 : 0);
    }
}

TEST(PathTest, RectangleIsCounterClockwiseAndArcJoinsByLine)
{
    gfx::Path rect;
    rect.addRect(gfx::Rect{1, 2, 5, 7});
    gfx::Path::Iter it(rect);
    gfx::Path::Verb verb;
    gfx::Point p[4];
    std::vector<std::pair<float, float>> points;
    while (it.next(verb, p)) {
        if (verb == gfx::Path::Verb::Move) points.push_back({p[0].x, p[0].y});
        if (verb == gfx::Path::Verb::Line) points.push_back({p[1].x, p[1].y});
    }
    // With y pointing down, (1, 2) to (1, 7) runs down the left side, which is counter-clockwise
    // on screen. The closing edge adds no fifth point.
    EXPECT_EQ(points, (std::vector<std::pair<float, float>>{{1, 2}, {1, 7}, {5, 7}, {5, 2}}));

    gfx::Path arc;
    arc.moveTo(0, 0);
    // The oval has its centre at (50, 50) and a radius of 10, so angle 0 lies at (60, 50). The pen
    // is at (0, 0), hence the joining line. A sweep of 90 ends at (50, 60), clockwise on screen as
    // y points down.
    arc.arcTo(gfx::Rect{40, 40, 60, 60}, 0, 90);
    gfx::Path::Iter walk(arc);
    ASSERT_TRUE(walk.next(verb, p));
    EXPECT_EQ(verb, gfx::Path::Verb::Move);
    ASSERT_TRUE(walk.next(verb, p));
    EXPECT_EQ(verb, gfx::Path::Verb::Line);
    EXPECT_FLOAT_EQ(p[1].x, 60);
    EXPECT_FLOAT_EQ(p[1].y, 50);
    gfx::Point end;
    int curves = 0;
    while (walk.next(verb, p)) {
        EXPECT_EQ(verb, gfx::Path::Verb::Cubic);
        end = p[3];
        ++curves;
    }
    // How many cubics make up the arc is left open; only their kind and the final point are fixed.
    EXPECT_GE(curves, 1);
    EXPECT_NEAR(end.x, 50, 1e-4);
    EXPECT_NEAR(end.y, 60, 1e-4);
}

TEST(PathTest, QuadsAreKeptAndSinkSeesEverySegment)
{
    // Each call adds one letter, so the order and number of the segments can be compared as a
    // single string.
    struct Recorder : gfx::PathSink {
        std::string log;
        void moveTo(float, float) override { log += "M"; }
        void lineTo(float, float) override { log += "L"; }
        void quadTo(float, float, float, float) override { log += "Q"; }
        void cubicTo(float, float, float, float, float, float) override { log += "C"; }
        void close() override { log += "Z"; }
    } recorder;
    gfx::Path path;
    path.quadTo(1, 1, 2, 0);  // the pen starts at (0, 0)
    path.cubicTo(3, 1, 4, 1, 5, 0);
    path.close();
    path.lineTo(1, 1);  // a new contour from the last move
    path.writeTo(recorder);
    // Both Ms come from the path itself, as the test never calls moveTo: one before the first
    // curve, one when lineTo follows the close.
    EXPECT_EQ(recorder.log, "MQCZML");
}

TEST_F(CanvasTest, LinearGradientClampsAndOneStopFades)
{
    make(100, 10);
    uint32_t colors[] = {0xFFFF0000u, 0xFF0000FFu};
    float positions[] = {0, 1};
    gfx::Paint paint;
    paint.setShader(gfx::Gradient::makeLinear({0, 5}, {100, 5}, colors, positions, 2));
    // Colours are taken at pixel centres. Column 0 lies at 0.5 of 100, where red is about 255 *
    // 0.995 = 253.7 and blue about 1.3, hence the limits of 253 and 2.
    canvas->drawRect(gfx::Rect{0, 0, 100, 10}, paint);
    EXPECT_GE(at(0, 5).r, 253);
    EXPECT_LE(at(0, 5).b, 2);
    EXPECT_GE(at(99, 5).b, 253);
    EXPECT_LE(at(99, 5).r, 2);

    // The next gradient is partly transparent, so it needs cleared pixels: over the first one,
    // alpha would stay at 255.
    make(100, 10);
    uint32_t fade[] = {0xFFFF0000u, 0x00FF0000u};
    float at25[] = {0.25f, 1.0f};
    paint.setShader(gfx::Gradient::makeLinear({0, 5}, {100, 5}, fade, at25, 2));
    canvas->drawRect(gfx::Rect{0, 0, 100, 10}, paint);
    // Before the first stop the first colour holds, and column 24 has its centre at 24.5, just
    // short of the stop at 25. From there alpha falls to about 255 * 0.5 / 75 = 1.7 in column 99.
    for (int x = 0; x <= 24; ++x) EXPECT_EQ(at(x, 5).a, 255) << x;
    EXPECT_EQ(at(10, 5).r, 255);
    EXPECT_LE(at(99, 5).a, 4);
    // A single stop is refused with null.
    EXPECT_FALSE(gfx::Gradient::makeLinear({0, 0}, {1, 0}, colors, positions, 1));
}

TEST_F(CanvasTest, RadialGradientAboutTheCentre)
{
    uint32_t colors[] = {0xFFFFFFFFu, 0xFF000000u};
    gfx::Paint paint;
    // Null positions spread the stops evenly, here at 0 and 1.
    paint.setShader(gfx::Gradient::makeRadial({32, 24}, 20, colors, nullptr, 2));
    canvas->drawRect(gfx::Rect{0, 0, 64, 48}, paint);
    EXPECT_GE(at(32, 24).r, 240);
    EXPECT_EQ(at(0, 0).r, 0);
    // About 10 of the 20 units from the centre gives roughly the middle grey. The corner checked
    // above lies 40 away, past the radius, where the last colour holds.
    EXPECT_NEAR(at(42, 24).r, 128, 12);
}

TEST_F(CanvasTest, ShadowFromBlurredMask)
{
    gfx::Paint paint;
    paint.setColor(0xFFFF0000u);
    paint.setAntiAlias(true);
    auto shadow = std::make_shared<gfx::ShadowEffect>();
    shadow->dx = 4;
    shadow->dy = 4;
    shadow->blur = 3;
    shadow->color = 0xFF000000u;
    // The paint keeps the shared object, so the changes made to shadow further down take effect
    // without setting it again.
    paint.setShadow(shadow);
    canvas->drawRect(gfx::Rect::fromXYWH(10, 10, 20, 20), paint);
    // The rectangle covers 10 to 30 and its shadow 14 to 34. Column 32 is therefore outside the
    // fill and near the shadow's edge, where the blur leaves it partly transparent. Column 45 is
    // 11 pixels past that edge, out of the blur's reach.
    Bgra dark = at(32, 24);
    EXPECT_GT(dark.a, 20);
    EXPECT_LT(dark.a, 255);
    EXPECT_EQ(dark.r, 0);
    EXPECT_EQ(at(45, 24).a, 0);
    Bgra fill = at(12, 12);
    EXPECT_EQ(fill.r, 255);
    EXPECT_EQ(fill.a, 255);

    // Crafted shadows: a huge blur is bounded, offsets that are not numbers give none.
    shadow->blur = 1e30f;
    // Each of these draws has a place of its own, so every check reads the fill of the rectangle
    // just drawn.
    canvas->drawRect(gfx::Rect::fromXYWH(40, 10, 4, 4), paint);
    EXPECT_EQ(at(41, 11).r, 255);
    shadow->blur = 0;
    shadow->dx = std::nanf("");
    canvas->drawRect(gfx::Rect::fromXYWH(50, 30, 4, 4), paint);
    EXPECT_EQ(at(51, 31).r, 255);
    // An offset far past the device casts nothing, and nothing overflows.
    shadow->dx = 1e30f;
    // This is near the lowest float, about -3.4e38. Converting such an offset to int is undefined
    // in C++, so it must be dealt with before it becomes a pixel position.
    shadow->dy = -3e38f;
    canvas->drawRect(gfx::Rect::fromXYWH(56, 40, 4, 4), paint);
    EXPECT_EQ(at(57, 41).r, 255);
}

TEST_F(CanvasTest, ClipsSaveAndRestoreWithTheMatrix)
{
    canvas->save();
    canvas->translate(10, 10);
    canvas->clipRect(gfx::Rect{0, 0, 10, 10});
    EXPECT_FALSE(canvas->isClipWide());
    // The clip is 10 to 20 on the device. Mapped back through the translation it reads 0 to 10
    // again.
    gfx::Rect local = canvas->getLocalClipBounds();
    EXPECT_FLOAT_EQ(local.left, 0);
    EXPECT_FLOAT_EQ(local.right, 10);
    canvas->drawColor(0xFF0000FFu);
    canvas->restore();
    EXPECT_TRUE(canvas->isClipWide());
    // The clip includes its left edge and excludes its right one: column 15 is painted, 9 and 20
    // are not.
    EXPECT_EQ(at(15, 15).b, 255);
    EXPECT_EQ(at(9, 15).a, 0);
    EXPECT_EQ(at(20, 15).a, 0);
    // A rotated clip is a path.
    canvas->save();
    // The rotated strip follows the diagonal, so (20, 20) lies on its axis. The point (30, 5) is
    // about 17.7 to the side, where the strip reaches only 5, yet it is inside the strip's
    // bounding box. A clip reduced to its bounds would fail here.
    canvas->rotate(45);
    canvas->clipRect(gfx::Rect{0, -5, 100, 10});
    canvas->drawColor(0xFF00FF00u);
    canvas->restore();
    EXPECT_EQ(at(20, 20).g, 255);
    EXPECT_EQ(at(30, 5).g, 0);
    // A handed-back clip.
    canvas->clipRect(gfx::Rect{0, 0, 1, 1});
    gfx::Canvas::Clip narrow = canvas->getDeviceClip();
    canvas->restore();  // nothing saved: nothing happens
    canvas->drawColor(0xFFFFFFFFu);
    // The restore without a save must not widen the clip, so only the one-pixel corner is painted.
    EXPECT_EQ(at(5, 5).r, 0);
    canvas->setDeviceClip(narrow);
    EXPECT_EQ(canvas->getDeviceClipBounds().right, 1);
}

TEST_F(CanvasTest, EmptyClipDrawsNothing)
{
    // Left equals right, so the clip has no area. It must stay distinct from having no clip at
    // all, with which drawColor would fill the canvas.
    canvas->clipRect(gfx::Rect{10, 10, 10, 20});
    canvas->drawColor(0xFFFFFFFFu);
    EXPECT_EQ(at(10, 10).a, 0);
}

TEST_F(CanvasTest, BitmapsDrawWithAlphaAndOntoThemselves)
{
    gfx::Bitmap source;
    source.setConfig(gfx::PixelConfig::BGRA8888, 4, 4);
    ASSERT_TRUE(source.tryAllocPixels());
    {
        gfx::Canvas c(source);
        c.drawColor(0xFF00FF00u);
    }
    gfx::Paint half;
    half.setAlpha(128);
    // Opaque green at alpha 128 is stored premultiplied, so green and alpha both come to about
    // 128.
    canvas->drawBitmap(source, 2, 3, &half);
    EXPECT_NEAR(at(2, 3).g, 128, 1);
    EXPECT_NEAR(at(2, 3).a, 128, 1);
    EXPECT_EQ(at(1, 3).a, 0);
    canvas->drawBitmap(source, 10, 10);
    EXPECT_EQ(at(13, 13).g, 255);
    // Source and target are the same pixels here and overlap. The green at (13, 13) has to arrive
    // at (33, 13).
    canvas->drawBitmap(bitmap, 20, 0);
    EXPECT_EQ(at(33, 13).g, 255);
}

// A bitmap's shadow takes the shape of its coverage, offset in user space, under the bitmap.
TEST_F(CanvasTest, BitmapsCastTheirShadow)
{
    gfx::Bitmap source;
    source.setConfig(gfx::PixelConfig::BGRA8888, 8, 8);
    ASSERT_TRUE(source.tryAllocPixels());
    {
        gfx::Canvas c(source);
        c.drawColor(0xFF00FF00u);
    }
    auto shadow = std::make_shared<gfx::ShadowEffect>();
    shadow->dx = 6;
    shadow->dy = 6;
    shadow->color = 0xFF0000FFu;
    gfx::Paint paint;
    paint.setShadow(shadow);
    // The bitmap covers 4 to 12 both ways and its shadow 10 to 18. So (15, 15) is shadow alone,
    // (19, 19) is past it, and (15, 5) is right of the bitmap but above the shadow.
    canvas->drawBitmap(source, 4, 4, &paint);
    EXPECT_EQ(at(6, 6).g, 255);  // the bitmap over its shadow
    EXPECT_EQ(at(6, 6).b, 0);
    EXPECT_EQ(at(15, 15).b, 255);  // the shadow beside it
    EXPECT_EQ(at(15, 15).a, 255);
    EXPECT_EQ(at(15, 15).g, 0);
    EXPECT_EQ(at(19, 19).a, 0);
    EXPECT_EQ(at(15, 5).a, 0);

    // Blurred and at the paint's alpha, through a scaled matrix: the offset scales too.
    shadow->blur = 2;
    paint.setAlpha(128);
    canvas->save();
    canvas->translate(30, 4);
    canvas->scale(2, 2);
    // At scale 2 the bitmap covers 30 to 46 across and 4 to 20 down. The offset of 6 becomes 12,
    // which puts the shadow at 42 to 58 and 16 to 32. Its blue cannot exceed the paint's alpha of
    // 128 by more than rounding.
    canvas->drawBitmap(source, 0, 0, &paint);
    canvas->restore();
    EXPECT_NEAR(at(32, 6).g, 128, 2);
    const Bgra soft = at(52, 26);  // the shadow's middle, (12, 12) off the bitmap's corner
    EXPECT_GT(soft.b, 40);
    EXPECT_LE(soft.b, 129);
    EXPECT_EQ(soft.g, 0);
    EXPECT_EQ(at(62, 40).a, 0);

    // A clear shadow colour draws the bitmap alone; so does an offset far past the device.
    shadow->color = 0x000000FFu;
    // A shadow would cover 10 to 18 across and 36 to 44 down here, so (15, 41) would show it.
    canvas->drawBitmap(source, 4, 30, &paint);
    EXPECT_EQ(at(15, 41).a, 0);
    shadow->color = 0xFF0000FFu;
    shadow->dx = 2e38f;
    canvas->drawBitmap(source, 20, 30, &paint);
    EXPECT_NEAR(at(22, 32).g, 128, 2);
}

// Coverage bitmaps (glyph masks) draw the paint's colour, at the paint's alpha.
TEST_F(CanvasTest, AlphaBitmapsDrawThePaintsColour)
{
    gfx::Bitmap mask;
    // The stride of 4 leaves one byte after each row of 3, so the second row starts at row[4].
    mask.setConfig(gfx::PixelConfig::A8, 3, 2, 4);
    ASSERT_TRUE(mask.tryAllocPixels());
    uint8_t *row = static_cast<uint8_t *>(mask.getPixels());
    row[0] = 255, row[1] = 128, row[2] = 0, row[3] = 77;  // the fourth byte is padding
    row[4] = row[5] = row[6] = 255;
    gfx::Paint red;
    red.setColor(0xFFFF0000u);
    canvas->drawBitmap(mask, 1, 1, &red);
    EXPECT_EQ(at(1, 1).r, 255);
    EXPECT_EQ(at(1, 1).g, 0);
    EXPECT_EQ(at(1, 1).a, 255);
    EXPECT_NEAR(at(2, 1).r, 128, 1);
    EXPECT_NEAR(at(2, 1).a, 128, 1);
    EXPECT_EQ(at(3, 1).a, 0);
    // The value 77 in the padding must show nowhere, neither as a fourth column nor as the start
    // of the next row.
    EXPECT_EQ(at(4, 1).a, 0);
    EXPECT_EQ(at(3, 2).r, 255);
    gfx::Paint halfBlue;
    halfBlue.setColor(0x800000FFu);
    canvas->drawBitmap(mask, 10, 10, &halfBlue);
    // The mask is 255 here, so the paint's alpha of 0x80 alone sets the strength, and blue is
    // premultiplied by it.
    EXPECT_NEAR(at(10, 10).b, 128, 1);
    EXPECT_NEAR(at(10, 10).a, 128, 1);
    EXPECT_EQ(at(10, 10).r, 0);
    // Without a paint the mask is drawn in opaque black, the default colour.
    canvas->drawBitmap(mask, 20, 10);
    EXPECT_EQ(at(20, 10).a, 255);
    EXPECT_EQ(at(20, 10).r, 0);
}

TEST(MatrixTest, ConcatInvertAndPerspective)
{
    gfx::Matrix m;
    m.preTranslate(10, 20);
    // Each pre call acts on the point before what is already in the matrix, so the scale comes
    // first: 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23.
    m.preScale(2, 3);
    gfx::Point p = m.mapPoint({1, 1});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
    gfx::Matrix inverse;
    ASSERT_TRUE(m.invert(inverse));
    p = inverse.mapPoint({12, 23});
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    gfx::Matrix singular;
    // The first two rows are zero, so the determinant is 0 and there is no inverse.
    singular.setAll(0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_FALSE(singular.invert(inverse));
    gfx::Matrix persp;
    // The last entry makes w equal 2 for each point, and mapPoint divides by it: (4, 6) becomes
    // (2, 3).
    persp.setAll(1, 0, 0, 0, 1, 0, 0, 0, 2);
    p = persp.mapPoint({4, 6});
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 3);
}

}  // namespace
