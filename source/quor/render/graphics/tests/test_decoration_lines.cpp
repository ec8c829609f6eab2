// The decoration renderer's lines and border corners, read from the vector canvas's record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "render/container/tests/DrawRecord.h"
#include "render/graphics/DecorationRender.h"

namespace {

using quor::DecorationRender;

// The vector canvas's lines since the last take (the primitives are called directly).
class LineRecord : public quor_test::DrawRecord {
public:
    // Hides the base's method of the same name and turns its reference into the pointer the
    // primitives take. Without the DrawRecord qualifier the call would find this method again and
    // recurse.
    quor::__AbstractCanvas *canvas() { return &DrawRecord::canvas(); }
};

// Colours are ARGB with alpha in the top byte. The opacity is passed separately and shows up in
// the fourth number of setSourceRGBA.
const uint32_t kBlack = 0xFF000000u;
const float kOpaque = 1.0f;
// Lets an expected record be written in place. Such a list needs parentheses around it inside
// EXPECT_EQ, because the preprocessor splits macro arguments at commas that stand only within
// braces.
typedef std::vector<std::string> Lines;

TEST(DecorationLines, DashedLineWholeDashesAfterALeadingGap)
{
    LineRecord r;
    // With dash 4 and gap 2, the run from 2 to 20 puts dashes at 2-6, 8-12 and 14-18 and ends in a
    // gap. The y of 0.50 is half the width of 1, since the given point is the line's edge. The pen
    // is set again after the stroke although no tail follows.
    EXPECT_TRUE(DecorationRender::drawDashedLine(r.canvas(), 20, 0, 0, true, 1, 4, 2, kBlack, kOpaque, 0));
    const std::string pen[] = {"setSourceRGBA:0.00:0.00:0.00:1.00", "setLineCap:0", "setLineWidth:1.00"};
    // No leading piece; the dashes start after a gap of 2 and run 18; no tail.
    EXPECT_EQ(r.take(), (Lines{pen[0], pen[1], pen[2], "setDash:0.00:2[4.00,2.00,]", "moveTo:2.00:0.50",
                               "relativeLineTo:18.00:0.00", "stroke:", pen[0], pen[1], pen[2]}));
}

TEST(DecorationLines, DashedLineWithEndsKeepsSolidPiecesAtBothEnds)
{
    LineRecord r;
    // L 30, dash 4, gap 2, ends 3: h 24 holds 4 periods with 4 left over, so lead 5, gap 2,
    // dashes 18, tail 5.
    EXPECT_TRUE(DecorationRender::drawDashedLine(r.canvas(), 30, 10, 5, false, 2, 4, 2, kBlack, kOpaque, 3));
    // Taken once and kept, because take empties the record and several counts are made on it. From
    // y = 5 the lead covers 5-10, the dashes run 12-30 and the tail covers 30-35, where the line
    // of 30 ends. The x of 11 is 10 plus half the width of 2. Both solid pieces clear the dash
    // pattern before they are stroked.
    Lines lines = r.take();
    EXPECT_EQ(r.count(lines, "stroke:"), 3);
    EXPECT_EQ(r.count(lines, "setDash:0.00:0[]"), 2);
    EXPECT_EQ(r.count(lines, "relativeLineTo:0.00:5.00"), 2);
    for (const char *piece : {"moveTo:11.00:5.00", "moveTo:11.00:12.00",
                              "relativeLineTo:0.00:18.00", "moveTo:11.00:30.00"})
        EXPECT_EQ(r.count(lines, piece), 1) << piece;
}

TEST(DecorationLines, ShortDashedLineIsOneSolidLine)
{
    LineRecord r;
    // A length of 3 is below even one dash of 4, so the whole length is stroked once with the dash
    // pattern cleared.
    EXPECT_TRUE(DecorationRender::drawDashedLine(r.canvas(), 3, 0, 0, true, 1, 4, 2, kBlack, kOpaque, 0));
    Lines lines = r.take();
    EXPECT_EQ(r.count(lines, "stroke:"), 1);
    EXPECT_EQ(r.count(lines, "setDash:0.00:0[]"), 1);
    EXPECT_EQ(r.count(lines, "relativeLineTo:3.00:0.00"), 1);
}

TEST(DecorationLines, DottedLineSpreadsRoundDots)
{
    LineRecord r;
    // A dash of no length with round caps (setLineCap:1) paints a circle as wide as the pen, here
    // 2. The centres span 20 - 2 = 18, which three steps of 6 divide into 1, 7, 13 and 19. The
    // path goes on to 20, past the last centre but short of a fifth at 25.
    EXPECT_TRUE(DecorationRender::drawDottedLine(r.canvas(), 4, 0, 0, true, 20, 2, false, kBlack, kOpaque));
    // Four dots 6 apart from 1: the path runs 19 with a dash of nothing and a gap of 6.
    EXPECT_EQ(r.take(), (Lines{"setSourceRGBA:0.00:0.00:0.00:1.00", "setLineCap:1", "setLineWidth:2.00",
                               "setDash:0.00:2[0.00,6.00,]", "moveTo:1.00:1.00", "relativeLineTo:19.00:0.00",
                               "stroke:"}));
    // Centred, the dots spread over two dot sizes more: 4 dots over 24, 7.33 apart.
    EXPECT_TRUE(DecorationRender::drawDottedLine(r.canvas(), 4, 0, 0, false, 20, 2, true, kBlack, kOpaque));
    Lines centred = r.take();
    EXPECT_EQ(r.count(centred, "setDash:0.00:2[0.00,7.33,]"), 1);
    // The step is (24 - 2) / 3 = 7.33. Spread evenly about the line, the 24 would begin at -2 with
    // a first centre at -1, and 6.33 is one step further on, where the path starts.
    EXPECT_EQ(r.count(centred, "moveTo:1.00:6.33"), 1);
}

TEST(DecorationLines, ThinLineIsOneUnitWideAndHalfItsWidthInside)
{
    LineRecord r;
    const uint32_t red = 0xFFFF0000u;
    const float half = 0.5f;
    // The pen is widened from 0.4 to 1, but the offset still uses the width as given: 4 + 0.4 / 2
    // = 4.20.
    EXPECT_TRUE(DecorationRender::drawLine(r.canvas(), 3, 4, true, 10, 0.4f, red, half));
    EXPECT_EQ(r.take(), (Lines{"setLineCap:0", "setSourceRGBA:1.00:0.00:0.00:0.50", "setLineWidth:1.00",
                               "setDash:0.00:0[]", "moveTo:3.00:4.20", "relativeLineTo:10.00:0.00", "stroke:"}));
    EXPECT_TRUE(DecorationRender::drawLine(r.canvas(), 3, 4, false, 10, 2.6f, red, half));
    Lines vertical = r.take();
    EXPECT_EQ(r.count(vertical, "setLineWidth:3.00"), 1);
    // Again the offset comes from 2.6 and not from the pen of 3: 3 + 2.6 / 2 = 4.30, now across x
    // because the line is vertical.
    EXPECT_EQ(r.count(vertical, "moveTo:4.30:4.00"), 1);
}

TEST(DecorationLines, CornerWithoutRadiiIsTwoStraightHalves)
{
    LineRecord r;
    const uint32_t first = 0xFFFF0000u, second = 0xFF0000FFu;
    // The square from (0, 0) to (2, 2) is cut along its diagonal. The red path goes by (2, 0) and
    // fills the upper triangle; the blue one goes by (0, 2) and fills the left one. With no
    // radius, the lineTo that follows each moveTo stays on the same point.
    EXPECT_TRUE(DecorationRender::drawBorderCorner(r.canvas(), 0, 0, 0, 0, 2, 2, 1, 1, first, second, kOpaque, kOpaque));
    EXPECT_EQ(r.take(), (Lines{"setLineCap:0", "setSourceRGBA:1.00:0.00:0.00:1.00", "beginPath", "moveTo:2.00:2.00",
                               "lineTo:2.00:2.00", "relativeLineTo:0.00:-2.00", "relativeLineTo:-2.00:0.00",
                               "lineTo:0.00:0.00", "closePath", "fill", "setLineCap:0",
                               "setSourceRGBA:0.00:0.00:1.00:1.00", "beginPath", "moveTo:2.00:2.00",
                               "lineTo:2.00:2.00", "relativeLineTo:-2.00:0.00", "relativeLineTo:0.00:-2.00",
                               "lineTo:0.00:0.00", "closePath", "fill"}));
}

TEST(DecorationLines, RoundedCornerOfOneColourIsOnePathOfArcs)
{
    LineRecord r;
    // Bottom-right corner (signs -1, -1) of radius 10 with sides 2 wide.
    EXPECT_TRUE(
        DecorationRender::drawBorderCorner(r.canvas(), 100, 50, 10, 10, 2, 2, -1, -1, kBlack, kBlack, kOpaque, kOpaque));
    // The signs point inwards from the corner at (100, 50), so the centre is (100 - 10, 50 - 10)
    // and the inner radius is 10 - 2 = 8. Both sides share a colour, and one fill covers what took
    // two in the two-colour case.
    Lines lines = r.take();
    EXPECT_EQ(r.count(lines, "fill"), 1);
    EXPECT_EQ(r.count(lines, "beginPath"), 1);
    // Inner arcs of 8 and outer arcs of 10, split at 45 degrees, about (90, 40).
    EXPECT_EQ(r.count(lines, "addEllipticalArc:90.00:40.00:8.00:8.00:45.00:90.00:0"), 1);
    // Each half runs out along one arc and back along the other, so their angles go opposite ways.
    // The last number follows the direction: 0 where the angle grows, 1 where it falls.
    EXPECT_EQ(r.count(lines, "addEllipticalArc:90.00:40.00:10.00:10.00:90.00:45.00:1"), 1);
    EXPECT_EQ(r.count(lines, "addEllipticalArc:90.00:40.00:8.00:8.00:45.00:0.00:1"), 1);
    EXPECT_EQ(r.count(lines, "addEllipticalArc:90.00:40.00:10.00:10.00:0.00:45.00:0"), 1);
}

TEST(DecorationLines, DegenerateInputDrawsNothing)
{
    LineRecord r;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row spoils one value of a line that would otherwise draw. The rows with gap -4 and dash
    // -2 also make dash plus gap zero, a period that no length can be divided by.
    struct Dashed {
        int32_t length, width, dash, gap;
    } dashed[] = {{0, 1, 4, 2}, {-5, 1, 4, 2}, {20, 0, 4, 2}, {20, -1, 4, 2}, {20, 1, 0, 2}, {20, 1, 4, 0},
                  {20, 1, 4, -4}, {20, 1, -2, 2}};
    for (const Dashed &d : dashed)
        EXPECT_FALSE(DecorationRender::drawDashedLine(r.canvas(), d.length, 0, 0, true, d.width, d.dash, d.gap, kBlack,
                                                      kOpaque, 0))
            << d.length << " " << d.width << " " << d.dash << " " << d.gap;
    // Besides zero, negative and NaN hints, the last two rows show that a hint equal to or below
    // the dot size of 2 is refused as well.
    struct Dotted {
        float hint;
        int32_t length, dot;
    } dotted[] = {{4, 0, 2}, {4, -3, 2}, {4, 20, 0}, {4, 20, -1}, {0, 20, 2}, {-4, 20, 2}, {nan, 20, 2}, {2, 20, 2},
                  {1, 20, 2}};
    for (const Dotted &d : dotted)
        EXPECT_FALSE(DecorationRender::drawDottedLine(r.canvas(), d.hint, 0, 0, true, d.length, d.dot, false, kBlack,
                                                      kOpaque))
            << d.hint << " " << d.length << " " << d.dot;
    // One take covers all the calls above, so a refused line must not leave even a pen setting
    // behind.
    EXPECT_TRUE(r.take().empty());
    // These arguments could be drawn on a real canvas, so the null pointer alone accounts for the
    // refusal.
    EXPECT_FALSE(DecorationRender::drawLine(nullptr, 0, 0, true, 10, 1, kBlack, kOpaque));
    EXPECT_FALSE(DecorationRender::drawDashedLine(nullptr, 20, 0, 0, true, 1, 4, 2, kBlack, kOpaque, 0));
    EXPECT_FALSE(DecorationRender::drawDottedLine(nullptr, 4, 0, 0, true, 20, 2, false, kBlack, kOpaque));
    EXPECT_FALSE(DecorationRender::drawBorderCorner(nullptr, 0, 0, 1, 1, 1, 1, 1, 1, kBlack, kBlack, kOpaque, kOpaque));
}

TEST(DecorationLines, BorderLinesAreCentredOnTheirPoints)
{
    LineRecord r;
    auto point = [](float x, float y) {
        quor::PointF p;
        p.x = x;
        p.y = y;
        return p;
    };
    // Solid, weight 1 at scale 2: 2 wide, centred on y = 10.
    EXPECT_TRUE(quor::drawBorderLine(*r.canvas(), point(30, 10), point(0, 10), quorsdk::kSym_solid, 1, kBlack, 2));
    Lines solid = r.take();
    EXPECT_EQ(r.count(solid, "moveTo:0.00:10.00"), 1);
    EXPECT_EQ(r.count(solid, "relativeLineTo:30.00:0.00"), 1);
    // Dotted down x = 50: dots of 2 about 4 apart.
    EXPECT_TRUE(quor::drawBorderLine(*r.canvas(), point(50, 0), point(50, 40), quorsdk::kSym_dotted, 2, kBlack, 1));
    Lines dotted = r.take();
    EXPECT_EQ(r.count(dotted, "setLineCap:1"), 1);
    EXPECT_EQ(r.count(dotted, "moveTo:50.00:1.00"), 1);
    // For a width of 2 the dash is 8 and the gap 4, four and two times the width.
    EXPECT_TRUE(quor::drawBorderLine(*r.canvas(), point(50, 0), point(50, 40), quorsdk::kSym_dashed, 2, kBlack, 1));
    EXPECT_EQ(r.count(r.take(), "setDash:0.00:2[8.00,4.00,]"), 1);
    // Nothing for none, no weight, or values that are not finite.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(quor::drawBorderLine(*r.canvas(), point(0, 0), point(0, 9), quorsdk::kSym_none, 2, kBlack, 1));
    EXPECT_FALSE(quor::drawBorderLine(*r.canvas(), point(0, 0), point(0, 9), quorsdk::kSym_solid, 0, kBlack, 1));
    // NaN needs its own case, because every ordered comparison with it is false and a plain test
    // for weight <= 0 would let it through.
    EXPECT_FALSE(quor::drawBorderLine(*r.canvas(), point(0, 0), point(0, 9), quorsdk::kSym_solid, nan, kBlack, 1));
    EXPECT_FALSE(quor::drawBorderLine(*r.canvas(), point(0, 0), point(0, inf), quorsdk::kSym_dashed, 2, kBlack, 1));
    EXPECT_TRUE(r.take().empty());
}

}  // namespace
