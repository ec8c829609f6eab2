// The tile grid of a large image: tile sizes and their one-pixel overlap, grids it refuses
// to build, and the tiles it keeps from the previous grid.
#include <gtest/gtest.h>

#include <vector>

#include "render/resource/TiledImage.h"

using quor::ImageRequest;
using quor::TileGrid;
using quor::TileRecord;

namespace {

struct Expected {
    float x, y, width, height;
};

void expectRequests(const TileGrid &grid, const std::vector<Expected> &expected, float scale)
{
    ASSERT_EQ(grid.tiles.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ImageRequest &r = grid.tiles[i].request;
        EXPECT_EQ(r.scale, scale) << i;
        EXPECT_EQ(r.x, expected[i].x) << i;
        EXPECT_EQ(r.y, expected[i].y) << i;
        EXPECT_EQ(r.width, expected[i].width) << i;
        EXPECT_EQ(r.height, expected[i].height) << i;
        EXPECT_TRUE(grid.tiles[i].missing) << i;
    }
}

bool keepAll(const TileRecord &) { return true; }

}  // namespace

TEST(TileGrid, CoversTheScaledImageRowByRowWithOnePixelOverlap)
{
    TileGrid grid;
    ASSERT_TRUE(grid.build(1000, 600, 1.0f, keepAll));
    EXPECT_EQ(grid.rows, 2u);
    EXPECT_EQ(grid.columns, 2u);
    EXPECT_EQ(grid.tileWidth, 512u);
    EXPECT_EQ(grid.tileHeight, 512u);
    // A tile with a neighbour after it is 512 + 1 = 513 long; the last column is 1000 - 512 = 488
    // wide and the last row 600 - 512 = 88 high, without the extra pixel.
    expectRequests(grid, {{0, 0, 513, 513}, {512, 0, 488, 513}, {0, 512, 513, 88}, {512, 512, 488, 88}}, 1.0f);
}

TEST(TileGrid, ScaledSizeTruncatesAndBelowOneTileIsOneExactTile)
{
    struct Case {
        uint32_t width, height;
        float scale;
        // The sizes are cut, not rounded: 333 * 1.5 = 499.5 gives 499. A width of 511 stays below
        // the 512 tile, so the tile takes the image's exact size.
        float tileWidth, tileHeight;
    } cases[] = {{1000, 600, 0.5f, 500, 300}, {511, 100, 1.0f, 511, 100}, {333, 333, 1.5f, 499, 499}};
    for (const Case &c : cases) {
        TileGrid grid;
        ASSERT_TRUE(grid.build(c.width, c.height, c.scale, keepAll));
        EXPECT_EQ(grid.rows, 1u);
        EXPECT_EQ(grid.columns, 1u);
        expectRequests(grid, {{0, 0, c.tileWidth, c.tileHeight}}, c.scale);
    }
}

TEST(TileGrid, ExactMultiplesHaveNoSlimLastTile)
{
    TileGrid grid;
    ASSERT_TRUE(grid.build(1024, 512, 1.0f, keepAll));
    // 1024 is two columns of 512 with no remainder: the first gets its overlap pixel, the last
    // does not, and the height of 512 makes one row.
    expectRequests(grid, {{0, 0, 513, 512}, {512, 0, 512, 512}}, 1.0f);
}

TEST(TileGrid, TooManyOrNoTilesKeepTheOldGrid)
{
    TileGrid grid;
    ASSERT_TRUE(grid.build(1000, 600, 1.0f, keepAll));
    // 100 columns still build; 101 do not, nor an empty scaled size.
    struct Case {
        uint32_t width, height;
        float scale;
        // Columns and rows share the limit of 100: a height of 512 * 100 + 1 needs a 101st row for
        // one pixel. A scale of 0.0005 turns 1000 into 0.5, which truncates to an empty size.
        bool built;
    } cases[] = {{512 * 101, 10, 1.0f, false}, {10, 512 * 100 + 1, 1.0f, false}, {1000, 600, 0.0f, false},
                 {0, 600, 1.0f, false},        {1000, 600, 0.0005f, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(grid.build(c.width, c.height, c.scale, keepAll), c.built) << c.width << "x" << c.height;
        EXPECT_EQ(grid.rows, 2u);
        EXPECT_EQ(grid.columns, 2u);
        EXPECT_EQ(grid.tiles.size(), 4u);
    }
    TileGrid wide;
    ASSERT_TRUE(wide.build(512 * 100, 10, 1.0f, keepAll));
    EXPECT_EQ(wide.columns, 100u);
}

TEST(TileGrid, RebuildKeepsOnlyThePreviousTilesThatPass)
{
    TileGrid grid;
    ASSERT_TRUE(grid.build(1000, 600, 1.0f, keepAll));
    grid.tiles[1].missing = false;
    grid.tiles[3].missing = false;
    // The filter sees the tiles of the old grid, so the two marked as loaded above survive with
    // their old scale and in their old order.
    ASSERT_TRUE(grid.build(1000, 600, 2.0f, [](const TileRecord &tile) { return !tile.missing; }));
    ASSERT_EQ(grid.oldTiles.size(), 2u);
    EXPECT_EQ(grid.oldTiles[0].request.x, 512);
    EXPECT_EQ(grid.oldTiles[1].request.y, 512);
    EXPECT_EQ(grid.oldTiles[0].request.scale, 1.0f);
    // The scaled image is 2000 by 1200: 1200 / 512 needs 3 rows and 2000 / 512 needs 4 columns.
    EXPECT_EQ(grid.rows, 3u);
    EXPECT_EQ(grid.columns, 4u);
    // The next rebuild replaces the kept tiles.
    ASSERT_TRUE(grid.build(1000, 600, 1.0f, [](const TileRecord &) { return false; }));
    EXPECT_TRUE(grid.oldTiles.empty());
}

TEST(RectEdges, NegativeSizesGiveTheSameEdges)
{
    // 40 - 30 = 10 and 60 - 40 = 20, so both rectangles span 10 to 40 and 20 to 60.
    EXPECT_EQ(quor::RectEdges(quor::Rectangle(10, 20, 30, 40)), quor::RectEdges(quor::Rectangle(40, 60, -30, -40)));
    EXPECT_NE(quor::RectEdges(quor::Rectangle(10, 20, 30, 40)), quor::RectEdges(quor::Rectangle(10, 20, 30, 41)));
}
