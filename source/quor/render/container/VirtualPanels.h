// The regions a virtual-panel view steps through on a laid-out page (or facing pair), for a
// viewport: where to scroll, at which zoom, and which part of the page each shows. A page
// upright in the viewport is cut into quadrants, pages side by side in a wide viewport into
// horizontal thirds. Region codes: 1-3 the right-hand regions, 4-6 the left-hand ones; 1 and
// 4 top, 2 and 5 middle, 3 and 6 bottom.
#ifndef QUOR_RENDER_CONTAINER_VIRTUALPANELS_H
#define QUOR_RENDER_CONTAINER_VIRTUALPANELS_H

#include <vector>

#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"

namespace quor {

class Container;

// What the layouts read: the viewport, the writing mode and the page progression; the zoom
// they chose.
struct PanelRequest {
    Rectangle viewport;
    double zoom = 0;
    bool leftToRight = true;
    quorsdk::SymbolID writingMode = quorsdk::kSym_horizontal_tb;
};

// One region: the scroll (zoomed units, the page's own zoomed position included) and zoom
// that show it, and its rectangle in page units (a negative size extends left or up).
struct PanelRecord {
    float targetX = 0;
    float targetY = 0;
    double zoom = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// A page box: resolved offsets and margin-box size.
struct PanelBox {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The page container's box.
PanelBox panelBoxOf(const Container &page);

// Appends the page's regions for the viewport and answers true; false with nothing added
// when the page's `virtual_panel` is disabled, when a page spread has no child, or when the
// geometry gives no finite, positive zoom (a page or viewport of no width, values that are
// not numbers).
bool computePanels(PanelRequest &request, std::vector<PanelRecord> &out, const Container &page,
                   const Rectangle &viewport, quorsdk::SymbolID writingMode, bool leftToRight);

// The two layouts; false (nothing added) for a zoom or region that is not finite.
bool layoutUprightViewport(PanelRequest &request, std::vector<PanelRecord> &out, const PanelBox &page);
bool layoutWideViewport(PanelRequest &request, std::vector<PanelRecord> &out, const PanelBox &first,
                        const PanelBox &second);

}  // namespace quor

#endif
