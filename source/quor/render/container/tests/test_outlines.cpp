// Outlines and command arrays replayed into paths: segment kinds by on-curve flags, point
// mapping, capacity growth and the 16-bit caps, command operands, stops and scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/SkiaGraphics.h"
#include "render/container/Outline.h"

using quor::Outline;

namespace {

// Writes every call as text: R reset, M move, L line, Q quadratic, C cubic, Z close.
class RecordingPath : public quor::AbstractPath {
public:
    void reset() override { add("R"); }
    void moveTo(float x, float y) override { add("M", {x, y}); }
    void lineTo(float x, float y) override { add("L", {x, y}); }
    void close() override { add("Z"); }
    void quadTo(float cx, float cy, float x, float y) override { add("Q", {cx, cy, x, y}); }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override
    {
        add("C", {c1x, c1y, c2x, c2y, x, y});
    }
    std::string text() const { return m_text.str(); }

private:
    // Values go through default stream formatting, so 2 prints as "2" and 0.5 as "0.5", and the
    // tests can compare whole drawings as strings.
    void add(const char *op, std::vector<float> values = {})
    {
        // The blank goes in only when something was written before, so the first call has no
        // leading blank and an untouched path reads as "".
        if (!m_text.str().empty()) m_text << ' ';
        m_text << op;
        for (size_t i = 0; i < values.size(); ++i) m_text << (i ? "," : "(") << values[i];
        if (!values.empty()) m_text << ')';
    }
    std::ostringstream m_text;
};

struct OutlinePoint {
    float x, y;
    bool on;
};

// An outline of the contours, each closed after its points.
void fill(Outline &outline, const std::vector<std::vector<OutlinePoint>> &contours)
{
    for (const auto &contour : contours) {
        // A fatal assertion leaves only this helper, not the test that called it. The failure is
        // still recorded, and the test runs on with a partly filled outline.
        for (const OutlinePoint &p : contour) ASSERT_TRUE(outline.addPoint(p.x, p.y, p.on ? 1 : 0));
        ASSERT_TRUE(outline.closeContour());
    }
}

// The expected strings start at "M", since addOutline does not reset the path it draws into.
std::string drawn(const Outline &outline, double dx = 0, double dy = 0, double scale = 1)
{
    RecordingPath path;
    quor::addOutline(path, outline, dx, dy, scale);
    return path.text();
}

// The count is separate from the vector so that a test can announce fewer values than it holds, or
// a negative number.
std::string built(const std::vector<float> &commands, int32_t count, float scale)
{
    RecordingPath path;
    quor::buildPathFromCommands(&path, commands.data(), count, scale);
    return path.text();
}

std::string built(const std::vector<float> &commands, float scale = 1)
{
    return built(commands, static_cast<int32_t>(commands.size()), scale);
}

}  // namespace

// The number of off-curve points since the last on-curve one picks the segment: none a line, one a
// quadratic, two a cubic. With three, the on-curve point that ends the run is dropped too: (4,0)
// is not drawn and the next line runs from (0,0) to (5,5). Off-curve points left at the end of a
// contour draw nothing.
TEST(Outline, SegmentKindFollowsTheControlPointsBeforeEachOnCurvePoint)
{
    struct Case {
        const char *name;
        std::vector<OutlinePoint> contour;
        const char *path;
    } cases[] = {
        {"on off on", {{0, 0, true}, {1, 2, false}, {3, 0, true}}, "M(0,0) Q(1,2,3,0) Z"},
        {"on off off on", {{0, 0, true}, {1, 2, false}, {2, 2, false}, {3, 0, true}}, "M(0,0) C(1,2,2,2,3,0) Z"},
        {"all on", {{0, 0, true}, {1, 0, true}, {1, 1, true}}, "M(0,0) L(1,0) L(1,1) Z"},
        {"three off", {{0, 0, true}, {1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 0, true}, {5, 5, true}},
         "M(0,0) L(5,5) Z"},
        {"off at the end", {{0, 0, true}, {1, 0, true}, {1, 1, false}, {0, 1, false}}, "M(0,0) L(1,0) Z"},
        {"mixed", {{0, 0, true}, {1, 0, true}, {2, 1, false}, {2, 2, true}, {1, 3, false}, {0, 3, false}, {0, 2, true}},
         "M(0,0) L(1,0) Q(2,1,2,2) C(1,3,0,3,0,2) Z"},
        {"one point", {{7, 8, true}}, "M(7,8) Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outline outline;
        fill(outline, {c.contour});
        EXPECT_EQ(drawn(outline), c.path);
    }
}

TEST(Outline, ContoursFollowOneAnotherAndEveryPointIsOffsetThenScaled)
{
    Outline outline;
    fill(outline, {{{0, 0, true}, {1, 0, true}}, {{2, 2, true}, {3, 4, false}, {4, 2, true}}});
    ASSERT_EQ(outline.contourCount, 2);
    // Ends are inclusive point indices over the whole outline: two points end at 1, and three more
    // end at 4.
    EXPECT_EQ(outline.contourEnds[0], 1);
    EXPECT_EQ(outline.contourEnds[1], 4);
    EXPECT_EQ(drawn(outline), "M(0,0) L(1,0) Z M(2,2) Q(3,4,4,2) Z");
    // The offset is added before the scale: (3 + 1) * 0.5 = 2 and (4 - 2) * 0.5 = 1 for the
    // control point. Scaling first would give 2.5 and 0.
    EXPECT_EQ(drawn(outline, 1, -2, 0.5), "M(0.5,-1) L(1,-1) Z M(1.5,0) Q(2,1,2.5,0) Z");
}

TEST(Outline, ClosingWithoutNewPointsAddsAnEmptyContourThatDrawsNothing)
{
    Outline outline;
    // Closing before the first point succeeds without counting a contour. Once points exist, a
    // repeated close does count one, as the step from one contour to two below shows.
    EXPECT_TRUE(outline.closeContour());
    EXPECT_EQ(outline.contourCount, 0);
    fill(outline, {{{0, 0, true}, {1, 0, true}}});
    EXPECT_TRUE(outline.closeContour());
    EXPECT_EQ(outline.contourCount, 2);
    fill(outline, {{{5, 5, true}}});
    EXPECT_EQ(drawn(outline), "M(0,0) L(1,0) Z M(5,5) Z");
}

TEST(Outline, ContourEndsPastThePointsStopTheWalk)
{
    Outline outline;
    fill(outline, {{{0, 0, true}, {1, 0, true}}, {{2, 2, true}}});
    // Only three points exist, so an end of 9 points outside them. The walk stops before that
    // contour, which is why not even its move appears.
    outline.contourEnds[1] = 9;
    EXPECT_EQ(drawn(outline), "M(0,0) L(1,0) Z");
}

TEST(Outline, PointRoomGrowsByAQuarterAndContourRoomByTwo)
{
    Outline outline;
    EXPECT_EQ(outline.pointCapacity, 8);
    EXPECT_EQ(outline.contourCapacity, 2);
    struct Step {
        int points;
        // Each step adds the old capacity divided by four in whole numbers: 8 + 2 = 10, 10 + 2 =
        // 12, 12 + 3 = 15, 15 + 3 = 18, 18 + 4 = 22.
        int capacity;
    } steps[] = {{8, 8}, {9, 10}, {10, 10}, {11, 12}, {12, 12}, {13, 15}, {16, 18}, {19, 22}};
    int added = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.points);
        while (added < s.points) {
            ASSERT_TRUE(outline.addPoint(static_cast<float>(added), 0, 1));
            ++added;
        }
        EXPECT_EQ(outline.pointCount, s.points);
        EXPECT_EQ(outline.pointCapacity, s.capacity);
        // Coordinates are stored as x, y pairs, so the x of point n sits at 2 * n. Reading the
        // last one after growth shows that it landed in the new room.
        EXPECT_EQ(outline.points[2 * (added - 1)], static_cast<float>(added - 1));
    }
    for (int contours = 1; contours <= 5; ++contours) {
        ASSERT_TRUE(outline.addPoint(0, 0, 1));
        ASSERT_TRUE(outline.closeContour());
        EXPECT_EQ(outline.contourCapacity, contours <= 2 ? 2 : contours <= 4 ? 4 : 6);
    }
}

TEST(Outline, APointPastTheSixteenBitCountEmptiesTheOutlineAndRefusesTheRest)
{
    Outline outline;
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(outline.addPoint(static_cast<float>(i & 7), 0, 1));
    EXPECT_EQ(outline.pointCount, 0xFFFF);
    EXPECT_EQ(outline.pointCapacity, 0xFFFF);
    ASSERT_TRUE(outline.closeContour());
    // 65535 points make 65534 the last index, which still fits in 16 bits.
    EXPECT_EQ(outline.contourEnds[0], 0xFFFE);

    // One point too many discards everything, the closed contour included, and sets a lasting
    // refusal. Later points and closes fail although the outline is empty again, so a cut-off
    // shape is never drawn.
    EXPECT_FALSE(outline.addPoint(1, 1, 1));
    EXPECT_TRUE(outline.refused);
    EXPECT_EQ(outline.pointCount, 0);
    EXPECT_EQ(outline.contourCount, 0);
    EXPECT_EQ(drawn(outline), "");
    EXPECT_FALSE(outline.addPoint(1, 1, 1));
    EXPECT_FALSE(outline.closeContour());
    EXPECT_EQ(outline.pointCount, 0);
    EXPECT_EQ(drawn(outline), "");
}

TEST(Outline, AContourPastTheSixteenBitCountEmptiesTheOutline)
{
    Outline outline;
    ASSERT_TRUE(outline.addPoint(0, 0, 1));
    // The single point lets the first close count; the other 65534 add empty contours until the
    // cap is reached.
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(outline.closeContour());
    EXPECT_EQ(outline.contourCount, 0xFFFF);
    EXPECT_FALSE(outline.closeContour());
    EXPECT_EQ(outline.contourCount, 0);
    EXPECT_EQ(outline.pointCount, 0);
    EXPECT_FALSE(outline.addPoint(0, 0, 1));
    EXPECT_EQ(drawn(outline), "");
}

TEST(Outline, AReleasedOutlineHasNoRoomAndTakesNoPoints)
{
    Outline outline;
    fill(outline, {{{0, 0, true}, {1, 0, true}}});
    outline.release();
    EXPECT_EQ(outline.points, nullptr);
    EXPECT_EQ(outline.contourEnds, nullptr);
    EXPECT_EQ(outline.onCurve, nullptr);
    EXPECT_EQ(outline.pointCapacity, 0);
    EXPECT_EQ(drawn(outline), "");
    // After a release the outline does not allocate again: the point is refused and the array
    // stays null.
    EXPECT_FALSE(outline.addPoint(0, 0, 1));
    EXPECT_EQ(outline.points, nullptr);
}

TEST(CommandPath, CommandsTakeTheirOperandsTimesTheScale)
{
    // NaN compares false with everything and has no integer value, so it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<float> commands;
        float scale;
        const char *path;
    } cases[] = {
        {"move line close", {0, 1, 2, 1, 3, 4, 4}, 2, "R M(2,4) L(6,8) Z"},
        {"curves", {0, 0, 0, 2, 1, 2, 3, 0, 3, 1, 1, 2, 2, 3, 3, 4}, 1, "R M(0,0) Q(1,2,3,0) C(1,1,2,2,3,3) Z"},
        {"opcode 7 first", {7, 1, 2}, 1, "R"},
        {"opcode 5 later", {0, 1, 1, 5, 2, 2, 1, 3, 3}, 1, "R M(1,1)"},
        {"negative opcode", {0, 1, 1, -1, 1, 2, 2}, 1, "R M(1,1)"},
        {"NaN opcode", {0, 1, 1, nan, 1, 2, 2}, 1, "R M(1,1)"},
        {"integer part", {0.75f, 1, 1, 1.5f, 2, 2, 4.9f}, 1, "R M(1,1) L(2,2) Z"},
        {"close alone", {4, 4}, 3, "R Z Z"},
        {"line short of one operand", {0, 1, 2, 1, 3}, 1, "R M(1,2)"},
        {"cubic short of one operand", {0, 1, 2, 3, 1, 1, 2, 2, 3}, 1, "R M(1,2)"},
        {"move without operands", {0}, 1, "R"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(built(c.commands, c.scale), c.path);
    }
}

TEST(CommandPath, TheReadStopsAtTheCountNotTheEndOfTheValues)
{
    std::vector<float> commands = {0, 1, 2, 1, 3, 4, 4};
    struct Case {
        int32_t count;
        // Six values lose the close, five leave the line one operand short, and two do the same to
        // the move. A count of zero or less returns before the reset, hence "" and not "R".
        const char *path;
    } cases[] = {{7, "R M(1,2) L(3,4) Z"}, {6, "R M(1,2) L(3,4)"}, {5, "R M(1,2)"}, {3, "R M(1,2)"}, {2, "R"},
                 {1, "R"}, {0, ""}, {-4, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(built(commands, c.count, 1), c.path);
    }
}

TEST(CommandPath, NothingHappensWithoutAPathOrCommands)
{
    float commands[] = {0, 1, 1};
    RecordingPath path;
    quor::buildPathFromCommands(&path, nullptr, 3, 1);
    EXPECT_EQ(path.text(), "");
    // There is nothing to compare here; the call passes by returning without touching the null
    // path.
    quor::buildPathFromCommands(nullptr, commands, 3, 1);
}

TEST(CommandPath, ASkiaPathKeepsOnlyTheLastCommandsItWasBuiltFrom)
{
    quor::SkiaPath path;
    std::vector<float> longer = {0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 4};
    std::vector<float> shorter = {0, 5, 5, 1, 6, 6};
    quor::buildPathFromCommands(&path, longer.data(), static_cast<int32_t>(longer.size()), 1);
    // One move, three lines and the close make five verbs.
    EXPECT_EQ(path.getPath().countVerbs(), 5u);
    quor::buildPathFromCommands(&path, shorter.data(), static_cast<int32_t>(shorter.size()), 2);
    // Without the reset at the start of a build there would be seven verbs, and the left bound
    // would be 0 instead of 5 * 2 = 10.
    ASSERT_EQ(path.getPath().countVerbs(), 2u);
    EXPECT_EQ(path.getPath().lastPoint().x, 12);
    EXPECT_EQ(path.getPath().bounds().left, 10);
}
