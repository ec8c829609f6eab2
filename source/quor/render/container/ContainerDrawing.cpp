// Container drawing: the border-box pass (shadows, background fill and image, border and
// outline) and the content pass (own transform, clip, children), and the readiness and
// quality of the background image. Every saved frame is restored on every way out.
#include "render/container/Container.h"
#include "PropertyChecks.h"

#include <algorithm>
#include <cmath>

#include "render/container/BorderPainting.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/graphics/DecorationRender.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DrawContext.h"
#include "render/structure/PageSetOwner.h"
#include "services/Canvas.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Results of draw: kStopDrawing from a child ends its parent's loop and is passed up through draw,
// so ancestors stop too. A container that draws nothing still answers kDrawn, which lets its
// siblings go on.
const int32_t kDrawn = 1001;
const int32_t kStopDrawing = 1002;
// Tiles of one background image drawn at most; the rest of a vanishing scale is skipped.
const double kMaxBackgroundTiles = 10000;

// Covers both an unset property and one holding something other than a symbol.
SymbolID symbolOr(const PropertyValue &v, SymbolID fallback)
{
    return v.isSymbol() ? static_cast<SymbolID>(v.getPayload()) : fallback;
}

// An unset or non-numeric fill_opacity counts as fully opaque. The value is not clamped here, so
// drawBorder caps it at 1 itself.
float opacityOf(const Container &c)
{
    PropertyValue v = c.getProperty(quorsdk::kSym_fill_opacity, PropertyValue::setInteger(1, quorsdk::kUnitNone));
    return v.isNumeric() ? v.getFloat() : 1.0f;
}

// The own transform about its origin, unless it is the identity.
void applyOwnTransform(__AbstractCanvas &canvas, const OwnTransform &own)
{
    const float *m = own.matrix;
    if (m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1) return;
    canvas.translate(own.originX, own.originY);
    canvas.transform(m[0], m[1], m[2], m[3]);
    canvas.translate(-own.originX, -own.originY);
}

// Tiles along one axis from a start: one when not repeated; else the start moved back to
// the first tile that reaches the area, and enough tiles to cover it.
double tilesAlong(bool repeated, double &start, double tile, double extent)
{
    if (!repeated) return 1;
    double extra = 0;
    // Example: start 5, tile 10, extent 30. The start moves back by ceil(0.5) * 10 to -5 and one
    // extra tile is added, so 3 + 1 tiles cover -5 to 35. A start of 20 lands exactly on 0 and
    // needs no extra tile.
    if (start > 0) {
        start -= std::ceil(start / tile) * tile;
        if (start < 0) extra = 1;
    }
    return std::ceil(extent / tile) + extra;
}

}  // namespace

// Draws in two separate canvas frames. The first closes before the second opens, so the content
// pass starts again from the caller's coordinates and applies position and own transform itself,
// this time from the content corner.
int32_t Container::draw(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    if (!isVisible()) return kDrawn;
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    if (!canvas) return kDrawn;
    const OwnTransform &own = *m_ownTransform;
    {
        CanvasFrameGuard frame(*canvas);
        canvas->translate(m_positionX + resolveOffsetX(), m_positionY + resolveOffsetY());
        applyOwnTransform(*canvas, own);
        // The shadow stays set on the canvas while the background is painted, and is cleared
        // before the border so that the border casts none.
        bool shadowed = m_renderProperties && drawShadows(quorsdk::kSym_shadows, *m_renderProperties, *canvas);
        drawBackground(canvas, clip);
        if (shadowed) canvas->setShadow(nullptr);
        drawBorder(canvas, clip);
    }
    CanvasFrameGuard frame(*canvas);
    canvas->translate(m_positionX + getContentLeft(), m_positionY + getContentTop());
    applyOwnTransform(*canvas, own);
    // Set after the transform, so the content box is clipped in the container's own, possibly
    // rotated, coordinates.
    if (getProperty(quorsdk::kSym_clip, PropertyValue::makeFalse()).isTrue())
        canvas->setClip(Rectangle(0, 0, m_contentWidth, m_contentHeight));
    int32_t result = drawChildren(context, pass, clip);
    if (canvas->isClipped()) canvas->resetClip();
    return result;
}

// Children are drawn in list order, later ones over earlier ones. The pan and zoom applied here
// are not undone here: they last until the frame opened by draw closes, so another caller needs a
// frame of its own.
int32_t Container::drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    if (context && context->canvas) applyPanZoom(context->canvas);
    int32_t result = kDrawn;
    for (Container *child : m_children) {
        if (result == kStopDrawing) break;
        result = child->draw(context, pass, clip);
    }
    return result;
}

void Container::applyPanZoom(__AbstractCanvas *canvas)
{
    if (!canvas || !getPanZoomHandler()) return;
    PanZoomState state = getPanZoomHandler()->getState();
    // Translating before scaling keeps the pan in unzoomed units: with x 30 and zoom 2, a content
    // point at 40 lands at 2 * 40 - 30 = 50.
    canvas->translate(static_cast<float>(-state.x), static_cast<float>(-state.y));
    if (state.zoom != 1) canvas->scale(static_cast<float>(state.zoom), static_cast<float>(state.zoom));
}

// Gives the box to fill, with the container's offsets included, and the vector from that box's
// corner to the corner of the box that positions the background image. Null bounds mean the
// container's own fill_bounds, with the border box as default.
void Container::computeFillArea(Rectangle &area, PointF &origin, SymbolID bounds) const
{
    if (bounds == quorsdk::kSym_null)
        bounds = symbolOr(getProperty(quorsdk::kSym_fill_bounds, PropertyValue::initSymbol(quorsdk::kSym_border_bounds)),
                          quorsdk::kSym_border_bounds);
    const SymbolID originBox = symbolOr(
        getProperty(quorsdk::kSym_background_origin, PropertyValue::initSymbol(quorsdk::kSym_padding_bounds)),
        quorsdk::kSym_padding_bounds);
    // 0 border, 1 padding, 2 content origin.
    const int o = originBox == quorsdk::kSym_border_bounds ? 0 : originBox == quorsdk::kSym_content_bounds ? 2 : 1;
    // Only left and top edges matter for the origin. With a left border of 2 and padding of 5, a
    // border-box fill with a content origin gives x = 7, and a content-box fill with a border
    // origin gives x = -7.
    const float bl = resolveBorderLeft(), bt = resolveBorderTop(), pl = resolvePaddingLeft(), pt = resolvePaddingTop();
    const float left = resolveOffsetX(), top = resolveOffsetY();
    const float width = getBorderBoxWidth(), height = getBorderBoxHeight();
    origin = PointF();
    switch (bounds) {
    case quorsdk::kSym_border_bounds:
        area = Rectangle(left, top, width, height);
        if (o >= 1) origin.x = bl, origin.y = bt;
        if (o == 2) origin.x += pl, origin.y += pt;
        break;
    case quorsdk::kSym_padding_bounds:
        area = Rectangle(left + bl, top + bt, width - bl - resolveBorderRight(), height - bt - resolveBorderBottom());
        if (o == 0) origin.x = -bl, origin.y = -bt;
        if (o == 2) origin.x = pl, origin.y = pt;
        break;
    case quorsdk::kSym_content_bounds:
        area = Rectangle(getContentLeft(), getContentTop(), m_contentWidth, m_contentHeight);
        if (o == 0) origin.x = -pl - bl, origin.y = -pt - bt;
        if (o == 1) origin.x = -pl, origin.y = -pt;
        break;
    // The origin stays zero here, whatever background_origin says.
    case quorsdk::kSym_margin_bounds:
        area = Rectangle(getMarginBoxLeft(), getMarginBoxTop(), getMarginBoxWidth(), getMarginBoxHeight());
        break;
    default: area = Rectangle(); break;
    }
}

// Paints nothing itself: it sets shadows on the canvas for whatever is drawn next. True means at
// least one was set, and the caller must then clear it, as draw does.
bool Container::drawShadows(SymbolID property, __RenderPropertyList &properties, __AbstractCanvas &canvas) const
{
    PropertyValue value = properties.getProperty(property, PropertyValue());
    quorsdk::PropertyVector entries;
    // A single description is treated as a vector of one; a value that is neither a list nor a
    // vector means no shadows.
    if (value.isPropertyList())
        entries.push_back(value);
    else if (!value.isPropertyVector() || !value.copyPropertyVector(entries))
        return false;
    bool shadowed = false;
    for (const PropertyValue &entry : entries) {
        // Entries that are not shadow descriptions are skipped.
        if (!entry.isPropertyList()) continue;
        quorsdk::SharedPtr<quorsdk::__PropertyList> description = entry.getPropertyList();
        if (!description) continue;
        Shadow shadow;
        if (!__RenderPropertyList::readShadow(properties, *description, shadow, m_containingWidth)) continue;
        // A description without a colour casts opaque black.
        if (description->getPropertyWithDefault(quorsdk::kSym_color, PropertyValue()).isUnset())
            shadow.color = 0xFF000000u;
        canvas.setShadow(&shadow);
        shadowed = true;
    }
    return shadowed;
}

void Container::drawBackground(__AbstractCanvas *canvas, const Rectangle &)
{
    // Written as a negated comparison so that a NaN size is rejected along with zero and negative
    // ones.
    if (!canvas || !(getBorderBoxWidth() > 0) || !(getBorderBoxHeight() > 0)) return;
    Rectangle area;
    PointF origin;
    computeFillArea(area, origin, quorsdk::kSym_null);
    // draw has already translated by the offsets, and computeFillArea includes them, so they are
    // taken out again. With an offset of 10 and a border of 2, a padding-box area starts at 12 and
    // becomes 2.
    area.x -= resolveOffsetX();
    area.y -= resolveOffsetY();
    if (!(area.width > 0) || !(area.height > 0)) return;
    __RenderPropertyList *list = m_renderProperties.get();
    // A container with zero fill opacity still reaches the colour fill when it has a shadows
    // value. The image below is drawn independently of this branch.
    if (list && (m_fillOpacity > 0 || !getProperty(quorsdk::kSym_shadows, PropertyValue()).isUnset())) {
        const bool none = isSymbolValue(getProperty(quorsdk::kSym_fill_color, PropertyValue()), quorsdk::kSym_none);
        // Called even when fill_color is none; only the painting is skipped in that case.
        const uint32_t color = list->recordBackgroundColor();
        if (!none) drawBoxBackground(area, *canvas, *list, color);
    }
    drawBackgroundImage(canvas, area);
}

// Works out the scale, then the first tile's position and the tile counts in area units, and
// finally switches to image units for the drawing loop. The area must already be relative to the
// border box, as drawBackground passes it.
void Container::drawBackgroundImage(__AbstractCanvas *canvas, const Rectangle &area)
{
    if (!canvas || !getBackgroundImage() || !(opacityOf(*this) > 0)) return;
    std::shared_ptr<ImageDrawable> image = getBackgroundImage()->getDrawable(getViewLoader(), nullptr);
    if (!image) return;
    const double iw = image->getWidth(), ih = image->getHeight();
    if (!(iw > 0) || !(ih > 0)) return;

    // The scale: a set size against the area, else the preferred display size.
    double sx = 1, sy = 1;
    PropertyValue sizeX = getProperty(quorsdk::kSym_background_sizex, PropertyValue());
    PropertyValue sizeY = getProperty(quorsdk::kSym_background_sizey, PropertyValue());
    // Both sizes must be set; one alone is ignored. Without a preferred size either, the image
    // keeps scale 1. A width that resolves to 200 for an image 100 wide gives sx = 2.
    if (sizeX.isUnset() || sizeY.isUnset()) {
        float pw = 0, ph = 0;
        if (getBackgroundImage()->getPreferredSize(pw, ph)) sx = pw / iw, sy = ph / ih;
    } else {
        __RenderPropertyList *list = m_renderProperties.get();
        sx = resolveLengthValue(sizeX, LengthReference(list, area.width)) / iw;
        sy = resolveLengthValue(sizeY, LengthReference(list, area.height)) / ih;
    }
    // The scales are divisors further down, so zero, negative, infinite and NaN values end here.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
    const double tw = iw * sx, th = ih * sy;

    // The position of the first tile, relative to the area.
    Rectangle originBox;
    PointF origin;
    // Only the origin is wanted from this call; the box it fills still includes the offsets and is
    // not used.
    computeFillArea(originBox, origin, quorsdk::kSym_null);
    const PropertyValue zero = PropertyValue::setInteger(0, quorsdk::kUnitNone);
    PropertyValue posX = getProperty(quorsdk::kSym_background_positionx, zero);
    PropertyValue posY = getProperty(quorsdk::kSym_background_positiony, zero);
    __RenderPropertyList *list = m_renderProperties.get();
    double x = resolveLengthValue(posX, LengthReference(list, area.width)) + origin.x;
    double y = resolveLengthValue(posY, LengthReference(list, area.height)) + origin.y;
    // A percentage lines up the same point of tile and area: 50% of an area 300 wide with a tile
    // of 100 gives 150 - 50 = 100, which centres the tile.
    if (isPercentValue(posX)) x -= posX.getFloat() * 0.01 * tw;
    if (isPercentValue(posY)) y -= posY.getFloat() * 0.01 * th;
    // A start past the right or bottom edge resets both axes, not just the one that overshot.
    if (x > area.width || y > area.height) x = y = 0;

    const SymbolID repeat =
        symbolOr(getProperty(quorsdk::kSym_background_repeat, PropertyValue::initSymbol(quorsdk::kSym_null)),
                 quorsdk::kSym_null);
    // An axis repeats unless the symbol rules it out, so an unset or unknown value tiles both
    // ways.
    const bool repeatX = repeat != quorsdk::kSym_no_repeat && repeat != quorsdk::kSym_repeat_y;
    const bool repeatY = repeat != quorsdk::kSym_no_repeat && repeat != quorsdk::kSym_repeat_x;
    // tilesAlong also moves x and y back to the first tile, so it must run before they are
    // converted to image units below.
    const double columns = std::min(tilesAlong(repeatX, x, tw, area.width), kMaxBackgroundTiles);
    const double rows = std::min(tilesAlong(repeatY, y, th, area.height), kMaxBackgroundTiles);

    // The scale stays inside this frame: the border drawn next is not scaled.
    CanvasFrameGuard frame(*canvas);
    // Clipped before scaling because the area is in unscaled units. Tiles that start before the
    // area or run past it are cut here.
    canvas->setClip(area);
    if (sx != 1 || sy != 1) {
        // After scaling, one unit is one image unit, so the start is divided and the loop steps by
        // iw, not tw. With sx 2 and an image 100 wide, x = -50 becomes -25 and each step still
        // covers 200 area units.
        canvas->scale(static_cast<float>(sx), static_cast<float>(sy));
        x /= sx;
        y /= sy;
    }
    __AbstractImage *native = image->isNativeImage() ? image->getNativeImage() : nullptr;
    const bool vector = getBackgroundImage()->getKind() == VariableQualityImage::kVectorImage;
    // Counts across both loops, since the limit on each axis alone would still allow a huge
    // product: 200 by 200 tiles stop after 50 rows.
    double drawn = 0;
    for (double row = 0; row < rows && drawn < kMaxBackgroundTiles; ++row) {
        for (double column = 0; column < columns && drawn < kMaxBackgroundTiles; ++column, ++drawn) {
            const double px = x + column * iw, py = y + row * ih;
            // Whole units for raster tiles, limited to what an int holds.
            const int32_t ix = truncateToInt(px), iy = truncateToInt(py);
            // Raster tiles go to the canvas directly when a native image exists. Vector images
            // keep their fractional position.
            if (!vector && native)
                canvas->drawNativeImage(*native, ix, iy, 1.0f, 1);
            else if (vector)
                image->drawAt(*canvas, static_cast<float>(px), static_cast<float>(py));
            else
                image->drawAt(*canvas, static_cast<float>(ix), static_cast<float>(iy));
        }
    }
    if (canvas->isClipped()) canvas->resetClip();
}

void Container::drawBorder(__AbstractCanvas *canvas, const Rectangle &)
{
    __RenderPropertyList *list = m_renderProperties.get();
    if (!canvas || !list) return;
    const float width = getBorderBoxWidth(), height = getBorderBoxHeight();
    // The border needs some content extent; the outline further down does not depend on this
    // condition.
    if ((m_flags & kHasVisibleBorder) && (m_contentWidth > 0 || m_contentHeight > 0)) {
        // A copy, so zeroing the suppressed edges leaves the stored border widths, and the layout
        // that reads them, unchanged.
        EdgeLengths group = m_border;
        if (m_suppressedBorderEdges &&
            !getProperty(quorsdk::kSym_draw_spanning_borders, PropertyValue::makeFalse()).isTrue()) {
            const struct {
                uint32_t bit;
                int edge;
            } suppressed[] = {{kEdgeTop, EdgeLengths::kTop},
                              {kEdgeBottom, EdgeLengths::kBottom},
                              {kEdgeLeft, EdgeLengths::kLeft},
                              {kEdgeRight, EdgeLengths::kRight}};
            for (const auto &s : suppressed)
                if (m_suppressedBorderEdges & s.bit) group.setPlain(s.edge, 0);
        }
        drawBoxBorder(*list, group, *canvas, Rectangle(0, 0, width, height));
    }

    PropertyValue style = getProperty(quorsdk::kSym_outline_style, PropertyValue::initSymbol(quorsdk::kSym_none));
    if (isSymbolValue(style, quorsdk::kSym_none)) return;
    const LengthReference reference(list, m_containingWidth);
    const float w =
        resolveLengthValue(getProperty(quorsdk::kSym_outline_weight, PropertyValue::setInteger(0, quorsdk::kUnitNone)),
                           reference);
    const uint32_t color = list->getColor(quorsdk::kSym_outline_color, PropertyValue());
    // The top byte of the colour is its alpha, so a fully transparent outline is skipped.
    if (!(w > 0) || (color >> 24) == 0) return;
    // The outline's outer edge lies offset plus weight outside the border box: offset 3 and weight
    // 2 give d = 5, so a box 100 wide gets a rectangle starting at -5 and 110 wide.
    const float d = resolveLengthValue(getProperty(quorsdk::kSym_outline_offset, PropertyValue()), reference) + w;
    BorderSides sides;
    for (int s = 0; s < 4; ++s) {
        sides.styles[s] = symbolOr(style, quorsdk::kSym_solid);
        sides.widths[s] = w;
        sides.colors[s] = color;
    }
    paintBorderBands(Rectangle(-d, -d, width + 2 * d, height + 2 * d), CornerRadii(), *canvas, sides,
                     std::min(opacityOf(*this), 1.0f));
}

// Null for a container off a page or on a page without an owner; the image calls here pass that
// null on.
Preloader::AsyncLoader *Container::getViewLoader() const
{
    const RenderDocPage *page = getPage();
    PageSetOwner *owner = page ? page->getOwner() : nullptr;
    return owner ? owner->getPreloader() : nullptr;
}

// Stops at the first part that is not ready, so the remaining children are not asked in that call.
// A hidden container counts as ready with its whole subtree, because draw skips it too.
bool Container::isReadyToDraw(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait)
{
    if (!isVisible()) return true;
    if (!isBackgroundReady(context, clip, quality, wait)) return false;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (!(*it)->isReadyToDraw(context, clip, quality, wait)) return false;
    return true;
}

bool Container::isBackgroundReady(DrawContext *, const Rectangle &, int32_t quality, bool wait)
{
    // An empty border box is ready whatever its image's state, matching drawBackground, which
    // paints nothing for it.
    if (!getBackgroundImage() || !(getBorderBoxWidth() > 0) || !(getBorderBoxHeight() > 0)) return true;
    return getBackgroundImage()->isReady(getViewLoader(), nullptr, quality, wait ? 1 : 0, 0);
}

// Hidden subtrees are skipped. The bind flag has no effect on the background image; it is only
// handed down to the children.
void Container::preloadResources(int32_t mode, int32_t quality, bool bind)
{
    if (!isVisible()) return;
    if (getBackgroundImage()) getBackgroundImage()->preload(getViewLoader(), nullptr, mode, quality);
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) (*it)->preloadResources(mode, quality, bind);
}

// Unlike preloading, this also reaches hidden containers, so they have the new quality when they
// become visible.
void Container::setResourceQuality(int32_t quality)
{
    if (getBackgroundImage()) getBackgroundImage()->setQuality(getViewLoader(), quality, false);
    for (Container *child : m_children) child->setResourceQuality(quality);
}

// Hidden containers are included, so images loaded before a container was hidden are released as
// well.
void Container::releaseResources()
{
    if (getBackgroundImage()) getBackgroundImage()->releaseResources();
    for (Container *child : m_children) child->releaseResources();
}

// True only when each border style is plain and no corner is rounded. The radii are computed
// against the current border box, so the answer belongs to the present layout.
bool Container::isPlainBox() const
{
    for (SymbolID style : m_borderStyles)
        if (!isPlainBorderStyle(style)) return false;
    CornerRadii radii;
    computeCornerRadii(Rectangle(0, 0, getBorderBoxWidth(), getBorderBoxHeight()), m_renderProperties.get(), radii);
    return !radii.isRounded();
}

}  // namespace quor
