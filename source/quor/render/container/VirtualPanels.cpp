/*
 * Cuts a laid-out page or facing pair into panels and works out the scroll and zoom that show each
 * one. computePanels fills in the request and picks a layout by the shape of the viewport; the
 * layout writes its zoom back into the request, chooses a table of region codes for the reading
 * order and turns each code into a record. The records gather in a local vector and reach the
 * caller's list together or not at all, but the request may already have changed when the answer
 * is false.
 */
#include "render/container/VirtualPanels.h"

#include <cmath>

#include "render/container/Container.h"

namespace quor {

namespace {

// Region codes.
enum : int { kTopRight = 1, kMiddleRight = 2, kBottomRight = 3, kTopLeft = 4, kMiddleLeft = 5, kBottomLeft = 6 };

// Used in two ways: as the zoom itself for a wide page, and in the quadrant layout of an upright
// page as the ratio of zoomed page width to viewport width. There a 500 wide page in a 400 wide
// viewport gets 400 / (500 / 1.6) = 1.28.
const double kPanelZoom = 1.6;

// The tables hold the stepping order. The horizontal quadrant orders go row by row, the vertical
// ones column by column, and the six-region ones finish a column before starting the other.
const int kUprightLeftToRight[] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
const int kUprightRightToLeft[] = {kTopRight, kTopLeft, kBottomRight, kBottomLeft};
const int kUprightVerticalLR[] = {kTopLeft, kBottomLeft, kTopRight, kBottomRight};
const int kUprightVerticalRL[] = {kTopRight, kBottomRight, kTopLeft, kBottomLeft};
const int kColumnsLeftToRight[] = {kTopLeft, kMiddleLeft, kBottomLeft, kTopRight, kMiddleRight, kBottomRight};
const int kColumnsRightToLeft[] = {kTopRight, kMiddleRight, kBottomRight, kTopLeft, kMiddleLeft, kBottomLeft};
const int kLeftColumn[] = {kTopLeft, kMiddleLeft, kBottomLeft};

struct PanelOrder {
    const int *codes;
    size_t count;
};

// N is deduced from the array, so the count cannot disagree with the table. The result only points
// at the codes, which must outlive it.
template <size_t N> PanelOrder panelOrder(const int (&codes)[N]) { return PanelOrder{codes, N}; }

bool isFiniteRecord(const PanelRecord &r)
{
    return std::isfinite(r.targetX) && std::isfinite(r.targetY) && std::isfinite(r.x) && std::isfinite(r.y) &&
           std::isfinite(r.width) && std::isfinite(r.height);
}

bool isUsablePanelZoom(double zoom) { return std::isfinite(zoom) && zoom > 0; }

// Appends the records when every one is finite.
bool appendAll(std::vector<PanelRecord> &out, const std::vector<PanelRecord> &made)
{
    // All records are checked before the first is inserted, so one bad record leaves the list as
    // it was.
    for (const PanelRecord &r : made)
        if (!isFiniteRecord(r)) return false;
    out.insert(out.end(), made.begin(), made.end());
    return true;
}

PanelRecord panelRecord(double scrollX, double scrollY, double baseX, double baseY, double zoom, double originX,
                   double originY, double width, double height)
{
    PanelRecord r;
    // Scroll and page origin are added as doubles and narrowed to float once, after the sum.
    r.targetX = static_cast<float>(scrollX + baseX);
    r.targetY = static_cast<float>(scrollY + baseY);
    r.zoom = zoom;
    r.x = static_cast<float>(originX);
    r.y = static_cast<float>(originY);
    r.width = static_cast<float>(width);
    r.height = static_cast<float>(height);
    return r;
}

}  // namespace

PanelBox panelBoxOf(const Container &page)
{
    PanelBox box;
    box.x = page.resolveOffsetX();
    box.y = page.resolveOffsetY();
    box.width = page.getMarginBoxWidth();
    box.height = page.getMarginBoxHeight();
    return box;
}

bool computePanels(PanelRequest &request, std::vector<PanelRecord> &out, const Container &page,
                   const Rectangle &viewport, quorsdk::SymbolID writingMode, bool leftToRight)
{
    // Tested before the request is written, so a disabled page leaves both the request and the
    // list untouched.
    if (page.getSymbolProperty(quorsdk::kSym_virtual_panel, quorsdk::kSym_null) == quorsdk::kSym_disabled) return false;
    request.viewport = viewport;
    request.writingMode = writingMode;
    request.leftToRight = leftToRight;
    const quorsdk::SymbolID layout = page.getSymbolProperty(quorsdk::kSym_layout, quorsdk::kSym_null);
    const std::vector<Container *> &children = page.getChildren();
    PanelBox first;
    if (layout == quorsdk::kSym_page_spread || layout == quorsdk::kSym_facing_page) {
        // A spread's first page is its first child: without one there is no page to cut.
        if (children.empty() || !children.front()) return false;
        first = panelBoxOf(*children.front());
    } else {
        first = panelBoxOf(page);
    }
    // A square viewport counts as wide. Without a second child the second box keeps its zero size,
    // which layoutWideViewport takes as no second page.
    if (viewport.width >= viewport.height) {
        PanelBox second;
        if (children.size() > 1 && children[1]) second = panelBoxOf(*children[1]);
        return layoutWideViewport(request, out, first, second);
    }
    return layoutUprightViewport(request, out, first);
}

bool layoutUprightViewport(PanelRequest &request, std::vector<PanelRecord> &out, const PanelBox &page)
{
    const double vw = request.viewport.width;
    const double vh = request.viewport.height;
    const double pw = page.width;
    const double ph = page.height;
    const bool widePage = pw >= ph;
    double e, d;
    if (widePage) {
        request.zoom = kPanelZoom;
        e = vw;
        d = vh;
    } else {
        // A page of no width would zoom without bound.
        request.zoom = vw / (pw / kPanelZoom);
        e = pw;
        d = ph;
    }
    const double zoom = request.zoom;
    // Stops the infinite zoom of a zero page width, the zero zoom of a zero viewport width, and
    // negative or NaN results. The rejected value stays in request.zoom.
    if (!isUsablePanelZoom(zoom)) return false;
    // For a 400 by 600 viewport and a 500 by 800 page, zoom is 1.28, m 640 and o 1024. The bottom
    // right region then scrolls by 240 and 424 from the page's zoomed origin and covers 250 by 400
    // units starting at 250, 400.
    const double m = zoom * e;
    const double o = zoom * d;
    const double baseX = page.x * zoom;
    const double baseY = page.y * zoom;
    const double topY = widePage ? (ph - vh) / 2 : 0;
    const double bottomY = widePage ? ph * 0.5 - (vh - ph) * 0.5 : o - vh;

    // A vertical writing mode decides the order alone; the page progression counts only for the
    // other modes.
    PanelOrder codes = panelOrder(kUprightLeftToRight);
    if (request.writingMode == quorsdk::kSym_vertical_lr) codes = panelOrder(kUprightVerticalLR);
    else if (request.writingMode == quorsdk::kSym_vertical_rl) codes = panelOrder(kUprightVerticalRL);
    else if (!request.leftToRight) codes = panelOrder(kUprightRightToLeft);

    std::vector<PanelRecord> made;
    for (size_t i = 0; i < codes.count; ++i) {
        double sx = 0, sy = 0, ox = 0, oy = 0;
        // Offsets a case does not set stay 0. The default case can stand for one code because the
        // quadrant tables hold no middle regions.
        switch (codes.codes[i]) {
        case kTopRight:
            sx = m - vw, sy = topY, ox = e / 2;
            break;
        case kBottomRight:
            sx = m - vw, sy = bottomY, ox = e / 2, oy = d / 2;
            break;
        case kTopLeft:
            sy = topY;
            break;
        default:  // kBottomLeft
            sy = bottomY, oy = d / 2;
            break;
        }
        made.push_back(panelRecord(sx, sy, baseX, baseY, zoom, ox, oy, e / 2, d / 2));
    }
    return appendAll(out, made);
}

bool layoutWideViewport(PanelRequest &request, std::vector<PanelRecord> &out, const PanelBox &first,
                        const PanelBox &second)
{
    // Working copies, because a single wide page is split into two boxes below.
    PanelBox b1 = first;
    PanelBox b2 = second;
    PanelOrder codes = panelOrder(request.leftToRight ? kColumnsLeftToRight : kColumnsRightToLeft);
    // An upright first page, or a pair whose pages both have width, is zoomed until the first page
    // fills the viewport's width. If the second box is empty, only the three left-hand regions
    // remain.
    if (b1.height >= b1.width || (b2.width > 0 && b1.width > 0)) {
        request.zoom = request.viewport.width / static_cast<double>(b1.width);
        if (b2.width == 0 || b2.height == 0) codes = panelOrder(kLeftColumn);
    } else {
        // One wide page: its halves are the two columns.
        request.zoom = kPanelZoom;
        b1.width = static_cast<float>(first.width / 2.0);
        b2.x = static_cast<float>(first.x + first.width / 2.0);
        b2.y = first.y;
        b2.width = b1.width;
        b2.height = first.height;
    }
    const double zoom = request.zoom;
    if (!isUsablePanelZoom(zoom)) return false;
    const double vh = request.viewport.height;
    const double baseX = b1.x * zoom;
    const double baseY = b1.y * zoom;
    const double m = b1.width * zoom;
    const double zh = b1.height * zoom;
    const double third = b1.height / 3.0;
    // A negative width extends to the left, so the right edge is then x itself, and the left edge
    // of the second box is x plus its width.
    const double right = b1.width < 0 ? b1.x : static_cast<double>(b1.x) + b1.width;
    const double left2 = b2.width < 0 ? static_cast<double>(b2.x) + b2.width : b2.x;
    const double gap = (left2 - right) * zoom;
    // With the first page at 0 and 600 wide, the second at 620 and a 900 wide viewport, zoom is
    // 1.5, m 900 and gap 30, so the right column scrolls by 675 + 30 = 705.
    const double shift = m * 0.75 + gap;
    // Both offsets turn negative when the zoomed page is shorter than the viewport: heights of 500
    // and 700 give -100 and -200.
    const double middleY = (zh - vh) * 0.5;
    const double bottomY = zh - vh;

    std::vector<PanelRecord> made;
    for (size_t i = 0; i < codes.count; ++i) {
        const int code = codes.codes[i];
        const bool rightColumn = code <= kBottomRight;
        // Relies on the numbering of the codes, top to bottom within a column: 2 and 5 both give
        // row 1.
        const int row = (code - 1) % 3;
        const double sx = rightColumn ? shift : 0;
        const double sy = row == 0 ? 0 : row == 1 ? middleY : bottomY;
        const double ox = rightColumn ? left2 : 0;
        made.push_back(panelRecord(sx, sy, baseX, baseY, zoom, ox, third * row, b1.width, third));
    }
    return appendAll(out, made);
}

}  // namespace quor
