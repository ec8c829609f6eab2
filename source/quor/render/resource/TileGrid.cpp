/*
 * Cuts a scaled image into a grid of tile requests, row by row, and turns rectangles into ordered
 * edges. A build first moves the tiles its filter accepts from the present grid to oldTiles, so
 * that they can stand in for the new ones. A size it cannot cut leaves the grid as it was.
 */
#include "render/resource/TiledImage.h"

#include <algorithm>

namespace quor {

namespace {
const uint32_t kMostTiles = 100;
}

bool TileGrid::build(uint32_t width, uint32_t height, float scale, const std::function<bool(const TileRecord &)> &keep)
{
    const uint32_t scaledWidth = static_cast<uint32_t>(width * scale);
    const uint32_t scaledHeight = static_cast<uint32_t>(height * scale);
    const uint32_t newTileWidth = std::min(kTileSize, scaledWidth);
    const uint32_t newTileHeight = std::min(kTileSize, scaledHeight);
    // Rounds up: if the tile size were 256, a scaled width of 600 would give (600 + 255) / 256 = 3
    // columns.
    const uint32_t newColumns = newTileWidth ? (scaledWidth + newTileWidth - 1) / newTileWidth : 0;
    const uint32_t newRows = newTileHeight ? (scaledHeight + newTileHeight - 1) / newTileHeight : 0;
    if (newColumns > kMostTiles || newRows > kMostTiles || newColumns == 0 || newRows == 0) return false;

    // One earlier grid at most is remembered; tiles kept by the previous build go here.
    oldTiles.clear();
    for (const TileRecord &tile : tiles)
        if (keep && keep(tile)) oldTiles.push_back(tile);
    tiles.clear();
    tiles.resize(static_cast<size_t>(newRows) * newColumns);
    tileWidth = newTileWidth;
    tileHeight = newTileHeight;
    rows = newRows;
    columns = newColumns;

    uint32_t y = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const bool lastRow = r + 1 == rows;
        const uint32_t fullHeight = lastRow ? scaledHeight - kTileSize * r : kTileSize;
        uint32_t x = 0;
        for (uint32_t c = 0; c < columns; ++c) {
            const bool lastColumn = c + 1 == columns;
            const uint32_t fullWidth = lastColumn ? scaledWidth - kTileSize * c : kTileSize;
            TileRecord &tile = tiles[static_cast<size_t>(r) * columns + c];
            tile.request.scale = scale;
            tile.request.x = static_cast<float>(x);
            tile.request.y = static_cast<float>(y);
            // A tile that is not the last reaches one pixel into its neighbour: for the same 600,
            // the widths are 257, 257 and 88, while x steps through 0, 256 and 512.
            tile.request.width = static_cast<float>(lastColumn ? fullWidth : fullWidth + 1);
            tile.request.height = static_cast<float>(lastRow ? fullHeight : fullHeight + 1);
            tile.missing = true;
            x += fullWidth;
        }
        y += fullHeight;
    }
    return true;
}

RectEdges::RectEdges(const Rectangle &rect)
{
    // A negative size is put in order: x 10 with width -4 gives left 6 and right 10.
    const double x0 = rect.x, x1 = double(rect.x) + double(rect.width);
    const double y0 = rect.y, y1 = double(rect.y) + double(rect.height);
    left = static_cast<float>(std::min(x0, x1));
    right = static_cast<float>(std::max(x0, x1));
    top = static_cast<float>(std::min(y0, y1));
    bottom = static_cast<float>(std::max(y0, y1));
}

}  // namespace quor
