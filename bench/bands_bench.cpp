// Bands plus outline of a page of text-line rectangles beside Boost.Polygon's
// polygon_90_set on the same input.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <boost/polygon/polygon.hpp>

#include "render/structure/RectangleBands.h"

namespace {

// 2,000 pieces of text lines: 500 lines of four pieces each, touching or overlapping
// slightly, lines 12 units apart and of ragged length.
std::vector<quor::Rectangle> textLines()
{
    // The seed is fixed and the standard defines mt19937's sequence, so both benchmarks work on
    // the same rectangles in each run.
    std::mt19937 random(2000);
    std::vector<quor::Rectangle> rects;
    for (int line = 0; line < 500; ++line) {
        float x = static_cast<float>(random() % 40);
        float y = line * 12.0f;
        for (int piece = 0; piece < 4; ++piece) {
            float width = 20.0f + static_cast<float>(random() % 120);
            rects.push_back(quor::Rectangle(x, y, width, 12.0f));
            // A piece at x 10 of width 50 is followed by one at 60, 59 or 58. Coordinates stay
            // whole numbers, so PolygonSet's casts to int lose nothing.
            x += width - static_cast<float>(random() % 3);
        }
    }
    return rects;
}

void BandsAndOutline(benchmark::State &state)
{
    std::vector<quor::Rectangle> input = textLines();
    for (auto _ : state) {
        // Both outputs start empty in each iteration, so growing them is part of the measured
        // time.
        std::vector<quor::Rectangle> rects;
        std::vector<quor::PathPoint> path;
        quor::mergeRectangleRange(input, &rects, &path);
        benchmark::DoNotOptimize(rects.data());
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(BandsAndOutline);

void PolygonSet(benchmark::State &state)
{
    namespace gtl = boost::polygon;
    std::vector<quor::Rectangle> input = textLines();
    for (auto _ : state) {
        gtl::polygon_90_set_data<int> set;
        for (const quor::Rectangle &r : input)
            set.insert(gtl::rectangle_data<int>(static_cast<int>(r.x), static_cast<int>(r.y),
                                                static_cast<int>(r.x + r.width), static_cast<int>(r.y + r.height)));
        std::vector<gtl::rectangle_data<int>> rects;
        // Two queries, rectangles and then polygons, stand against the single merge call that
        // fills both outputs in BandsAndOutline.
        set.get_rectangles(rects);
        std::vector<gtl::polygon_90_with_holes_data<int>> polygons;
        set.get(polygons);
        benchmark::DoNotOptimize(rects.data());
        benchmark::DoNotOptimize(polygons.data());
    }
}
BENCHMARK(PolygonSet);

}  // namespace
