// The zoom steps of the tool bar's zoom box and of zoom in and out, smallest first.
#ifndef TOMECORE_ZOOMLEVELS_H
#define TOMECORE_ZOOMLEVELS_H

#include <cstddef>

namespace tomecore {

struct ZoomLevel {
    int value;  // percent
    const char *label;
};

const ZoomLevel kZoomLevels[] = {{25, "25%"},   {50, "50%"},   {75, "75%"},  {100, "100%"},
                                 {125, "125%"}, {150, "150%"}, {200, "200%"}};
const std::size_t kZoomLevelCount = sizeof(kZoomLevels) / sizeof(kZoomLevels[0]);

}  // namespace tomecore

#endif
