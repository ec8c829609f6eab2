// The frame time graph: its samples, their ring once full, and the lines it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "interaction/FrameTimeGraph.h"
#include "services/Canvas.h"
#include "services/testing/FakeViewObjects.h"

namespace {

// A canvas of a chosen size that writes the graph's calls as lines.
class PathCanvas : public quor::__AbstractCanvas {
public:
    PathCanvas(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return m_gc; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    void setLineWidth(float width) override { add("width", width); }
    void setStrokeColor(uint32_t color) override
    {
        std::ostringstream line;
        line << "color " << std::hex << color;
        log.push_back(line.str());
    }
    void moveTo(float x, float y) override { add("move", x, y); }
    void lineTo(float x, float y) override { add("line", x, y); }
    void relativeLineTo(float dx, float dy) override { add("by", dx, dy); }
    void stroke() override { log.push_back("stroke"); }

    std::vector<std::string> log;
    std::vector<std::pair<float, float>> lines;  // the lineTo points
    std::pair<float, float> lastMove;

private:
    void add(const char *what, float a, float b = 0)
    {
        std::ostringstream line;
        line << what << " " << a << " " << b;
        log.push_back(line.str());
        if (std::string(what) == "line") lines.emplace_back(a, b);
        if (std::string(what) == "move") lastMove = {a, b};
    }
    std::shared_ptr<quor::AbstractGC> m_gc = std::make_shared<quor::testing::FakeGC>();
    int32_t m_width;
    int32_t m_height;
};

// A clock the test moves; each frame lasts what the test says.
struct TestClock {
    int64_t now = 1000000;
    quor::FrameTimeGraph::Clock clock()
    {
        return [this] { return now; };
    }
};

void frame(quor::FrameTimeGraph &graph, TestClock &clock, int64_t micros, quor::__AbstractCanvas *canvas)
{
    int64_t start = clock.now;
    clock.now += micros;
    graph.recordAndDraw(start, canvas);
}

TEST(FrameTimeGraph, TheFirstFrameRecordsAndDrawsNothingTheSecondDrawsAxesReferenceAndSamples)
{
    TestClock clock;
    quor::FrameTimeGraph graph(clock.clock());
    PathCanvas canvas(400, 300);
    frame(graph, clock, 20000, &canvas);
    ASSERT_EQ(graph.samples().size(), 1u);
    EXPECT_FLOAT_EQ(graph.samples()[0], 0.02f);
    EXPECT_TRUE(canvas.log.empty());

    frame(graph, clock, 10000, &canvas);
    // h = 300 - 100; samples 0.02 s and 0.01 s at 300 - (s * 30 * 200 + 50).
    std::vector<std::string> want = {"width 1 0",   "color ff00ff00", "move 50 250", "by 300 0",   "move 50 250",
                                      "by 0 -200",   "stroke",         "color ffff0000", "move 50 150", "by 300 0",
                                      "stroke",      "color ff8080ff", "move 50 130", "line 350 190", "stroke"};
    EXPECT_EQ(canvas.log, want);
}

TEST(FrameTimeGraph, ThirtiethOfASecondTopsThePlotSixtiethLiesOnTheRedLine)
{
    TestClock clock;
    quor::FrameTimeGraph graph(clock.clock());
    PathCanvas canvas(400, 300);
    frame(graph, clock, 33333, nullptr);
    frame(graph, clock, 16667, &canvas);
    // The polyline starts at the 1/30 s sample and ends at the 1/60 s one.
    EXPECT_NEAR(canvas.lastMove.second, 50.0f, 0.01f);
    ASSERT_EQ(canvas.lines.size(), 1u);
    EXPECT_NEAR(canvas.lines[0].second, 150.0f, 0.01f);
    EXPECT_NE(std::find(canvas.log.begin(), canvas.log.end(), "move 50 150"), canvas.log.end());
}

TEST(FrameTimeGraph, The181stSampleReplacesTheOldestAndThePolylineStartsAtTheNextOldest)
{
    TestClock clock;
    quor::FrameTimeGraph graph(clock.clock());
    for (int i = 0; i < 180; ++i) frame(graph, clock, 1000 + i, nullptr);
    ASSERT_EQ(graph.samples().size(), 180u);
    EXPECT_EQ(graph.nextIndex(), 0u);

    PathCanvas canvas(400, 300);
    frame(graph, clock, 30000, &canvas);
    ASSERT_EQ(graph.samples().size(), 180u);
    EXPECT_FLOAT_EQ(graph.samples()[0], 0.03f);
    EXPECT_EQ(graph.nextIndex(), 1u);
    // The oldest is now the second frame's sample (1.001 ms), the newest 30 ms at the right end.
    EXPECT_FLOAT_EQ(canvas.lastMove.first, 50.0f);
    EXPECT_FLOAT_EQ(canvas.lastMove.second, 300.0f - (0.001001f * 30.0f * 200.0f + 50.0f));
    ASSERT_EQ(canvas.lines.size(), 179u);
    EXPECT_FLOAT_EQ(canvas.lines.back().first, 350.0f);
    EXPECT_FLOAT_EQ(canvas.lines.back().second, 300.0f - (0.03f * 30.0f * 200.0f + 50.0f));
    EXPECT_FLOAT_EQ(canvas.lines.front().second, 300.0f - (0.001002f * 30.0f * 200.0f + 50.0f));

    // The index wraps from 179 to 0.
    for (int i = 0; i < 179; ++i) frame(graph, clock, 1000, nullptr);
    EXPECT_EQ(graph.nextIndex(), 0u);
}

// On a canvas too small for the margins the plot height would be zero or negative and the
// graph would come out upside down: only the sample is kept.
TEST(FrameTimeGraph, CanvasesOfAHundredPixelsOrLessEitherWayAreNotDrawnOn)
{
    struct Case {
        int32_t width, height;
        bool drawn;
    } cases[] = {{400, 100, false}, {400, 60, false}, {100, 300, false}, {0, 0, false}, {-5, 300, false},
                 {101, 101, true},  {400, 300, true}};
    for (const Case &c : cases) {
        TestClock clock;
        quor::FrameTimeGraph graph(clock.clock());
        PathCanvas canvas(c.width, c.height);
        frame(graph, clock, 1000, &canvas);
        frame(graph, clock, 2000, &canvas);
        EXPECT_EQ(graph.samples().size(), 2u);
        EXPECT_EQ(!canvas.log.empty(), c.drawn) << c.width << " x " << c.height;
    }
}

TEST(FrameTimeGraph, WithoutAClockItTimesAgainstTheSteadyClock)
{
    quor::FrameTimeGraph graph;
    int64_t start = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    graph.recordAndDraw(start, nullptr);
    ASSERT_EQ(graph.samples().size(), 1u);
    EXPECT_GE(graph.samples()[0], 0.0f);
    EXPECT_LT(graph.samples()[0], 60.0f);
}

}  // namespace
