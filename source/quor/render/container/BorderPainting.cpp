/*
 * Paints box borders, box backgrounds and plain rectangle outlines on a canvas. For a border,
 * drawBoxBorder turns properties into widths, styles, colours and corner radii, paintBorderBands
 * splits each side into one or two bands, and paintBorderPass draws one set of bands, first the
 * sides and then the corners. Lines and corners go through a table of drawing functions behind one
 * shared pointer, which ScopedBorderPrimitives swaps for its lifetime. Backgrounds bypass that
 * table and fill a path on the canvas, using the same radii as the border.
 */
#include "render/container/BorderPainting.h"
#include "PropertyChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/ColorUtilities.h"
#include "graphics/Geometry.h"
#include "render/graphics/DecorationRender.h"
#include "services/Canvas.h"
#include "services/ColorTheme.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// These values index each array kept per side. Corners have an order of their own, the one of
// kRadiusIds: 0 top left, 1 bottom left, 2 bottom right, 3 top right.
enum Side { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };

const BorderPrimitives kDecorationPrimitives = {&DecorationRender::drawLine, &DecorationRender::drawDashedLine,
                                                &DecorationRender::drawDottedLine, &DecorationRender::drawBorderCorner};
const BorderPrimitives *g_primitives = &kDecorationPrimitives;

const SymbolID kStyleIds[4] = {quorsdk::kSym_border_style_top, quorsdk::kSym_border_style_left,
                               quorsdk::kSym_border_style_bottom, quorsdk::kSym_border_style_right};
const SymbolID kColorIds[4] = {quorsdk::kSym_border_color_top, quorsdk::kSym_border_color_left,
                               quorsdk::kSym_border_color_bottom, quorsdk::kSym_border_color_right};
const SymbolID kRadiusIds[4] = {quorsdk::kSym_border_radius_top_left, quorsdk::kSym_border_radius_bottom_left,
                                quorsdk::kSym_border_radius_bottom_right, quorsdk::kSym_border_radius_top_right};

// The side whose width limits a corner along x (left or right) and along y (top or bottom).
int verticalSideOf(int corner) { return corner < 2 ? kLeft : kRight; }
int horizontalSideOf(int corner) { return corner == 0 || corner == 3 ? kTop : kBottom; }

struct Edges {
    float left, top, right, bottom;
};

// Sorts the edges even if a size is negative: x 10 with width -4 gives left 6 and right 10.
Edges edgesOf(const Rectangle &r)
{
    return {r.x + std::min(r.width, 0.0f), r.y + std::min(r.height, 0.0f), r.x + std::max(r.width, 0.0f),
            r.y + std::max(r.height, 0.0f)};
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float roundOff(float v) { return std::round(v); }

// Position and size are rounded separately, so the right edge can differ from the rounded true
// one: x 0.4 with width 10.4 ends at 10 here, while 10.8 rounds to 11.
Rectangle roundedRect(const Rectangle &r) { return Rectangle(roundOff(r.x), roundOff(r.y), roundOff(r.width), roundOff(r.height)); }

// A radius resolved against half a side and limited to it; never below 0.
float radiusOf(const PropertyValue &v, const __RenderPropertyList *properties, float half)
{
    float r = resolveLengthValue(v, LengthReference(const_cast<__RenderPropertyList *>(properties), half));
    // The outer limit also covers a negative half, which a rectangle of negative size produces.
    return std::max(std::min(r, half), 0.0f);
}

float numberOr(const PropertyValue &v, float fallback) { return v.isNumeric() ? v.getFloat() : fallback; }

// Opacity counts as 1 both when it is unset and when it is not a number.
float fillOpacity(const __RenderPropertyList &properties)
{
    return numberOr(properties.getProperty(quorsdk::kSym_fill_opacity, PropertyValue::setInteger(1, quorsdk::kUnitNone)),
                    1.0f);
}

}  // namespace

const BorderPrimitives &borderPrimitives() { return *g_primitives; }

// Scopes may nest, as each one remembers the table it found. They must end in the reverse order of
// their start, or the shared pointer is left on the table of a scope that is gone.
ScopedBorderPrimitives::ScopedBorderPrimitives(const BorderPrimitives &replacement)
    : m_previous(g_primitives), m_table(replacement)
{
    g_primitives = &m_table;
}

ScopedBorderPrimitives::~ScopedBorderPrimitives() { g_primitives = m_previous; }

// A corner needs a radius in both directions to be round; with one of them 0 it is square.
bool CornerRadii::isRounded() const
{
    for (int c = 0; c < 4; ++c)
        if (horizontal[c] > 0 && vertical[c] > 0) return true;
    return false;
}

void computeCornerRadii(const Rectangle &rect, const __RenderPropertyList *properties, CornerRadii &out)
{
    // Reset first, so that missing properties or a pair that is too short leave the default radii
    // and not those of an earlier call.
    out = CornerRadii();
    if (!properties) return;
    // Half a side is the limit for each corner, so two corners on the same side can meet but not
    // overlap.
    const float halfWidth = rect.width / 2, halfHeight = rect.height / 2;
    for (int c = 0; c < 4; ++c) {
        PropertyValue v = properties->getProperty(kRadiusIds[c], PropertyValue::setInteger(0, quorsdk::kUnitNone));
        quorsdk::PropertyVector pair;
        if (v.isPropertyVector() && v.copyPropertyVector(pair)) {
            if (pair.size() < 2) continue;
            out.horizontal[c] = radiusOf(pair[0], properties, halfWidth);
            out.vertical[c] = radiusOf(pair[1], properties, halfHeight);
        } else {
            out.horizontal[c] = radiusOf(v, properties, halfWidth);
            out.vertical[c] = radiusOf(v, properties, halfHeight);
            // A plain length makes a circular corner, so the smaller limit wins: 30 on a box of
            // 100 by 40 is limited to 30 and 20, and both become 20. A percentage keeps two
            // different radii and gives an ellipse.
            if (!isPercentValue(v)) out.horizontal[c] = out.vertical[c] = std::min(out.horizontal[c], out.vertical[c]);
        }
    }
}

void shadeColor(uint32_t color, uint32_t &dark, uint32_t &light)
{
    // A grey has no hue: the conversion answers 0 for it rather than dividing 0 by 0.
    HsvColor hsv = argbToHsv(color);
    // The two shades lie 0.4 apart in value, within 0 to 1: value 0.5 gives 0.3 and 0.7, value 1
    // gives 0.6 and 1. Black gives 0 and 0.4, so even a black border shows two shades.
    const float darkValue = std::max(std::min(hsv.value + 0.2f, 1.0f) - 0.4f, 0.0f);
    const float lightValue = std::min(darkValue + 0.4f, 1.0f);
    dark = hsvToArgb(hsv.hue, hsv.saturation, darkValue);
    light = hsvToArgb(hsv.hue, hsv.saturation, lightValue);
}

// Divides each side's width into an outer band, a gap and an inner band that add up to the width.
// Below a width of 3 there is no room for that, and the side stays one band whatever its style.
BandSplit splitBands(const BorderSides &sides, const CornerRadii &radii)
{
    BandSplit out;
    for (int s = 0; s < 4; ++s) {
        const float w = sides.widths[s];
        float first = w, second = 0, gap = 0;
        if (w >= 3) {
            switch (sides.styles[s]) {
            case quorsdk::kSym_double:
                // A width of 10 gives two bands of 3 and a gap of 4; the remainder of the division
                // goes to the gap.
                first = second = std::floor(w / 3);
                gap = w - 2 * std::floor(w / 3);
                break;
            case quorsdk::kSym_thick_thin:
                // A width of 10 gives an inner band of 2, a gap of 3 and an outer band of 5. The
                // outer band takes what is left, so rounding up does not change the total.
                second = std::ceil(w / 7);
                gap = std::ceil((w - second) / 3);
                first = w - second - gap;
                break;
            case quorsdk::kSym_thin_thick:
                first = std::ceil(w / 7);
                gap = std::ceil((w - first) / 3);
                second = w - first - gap;
                break;
            case quorsdk::kSym_groove:
            case quorsdk::kSym_ridge:
                // An odd width gives the extra unit to the outer band: 5 becomes 3 and 2, without
                // a gap.
                first = std::ceil(w / 2);
                second = w - first;
                break;
            default: break;
            }
        }
        out.first[s] = first;
        out.gap[s] = gap;
        out.second[s] = second;
        // One side with two bands is enough for a second pass; the other sides have width 0 in it
        // and are skipped there.
        out.hasSecondBand = out.hasSecondBand || second > 0;

        uint32_t firstColor = sides.colors[s], secondColor = sides.colors[s];
        const SymbolID style = sides.styles[s];
        if (style == quorsdk::kSym_inset || style == quorsdk::kSym_outset || style == quorsdk::kSym_groove ||
            style == quorsdk::kSym_ridge) {
            uint32_t dark = 0, light = 0;
            shadeColor(sides.colors[s], dark, light);
            // Inset and groove are dark at the top and left and light at the bottom and right;
            // outset and ridge are the reverse. A groove too thin for two bands therefore looks
            // like an inset.
            const bool topOrLeft = s == kTop || s == kLeft;
            // Which shade the first band takes; a second band takes the other.
            const bool firstDark = (style == quorsdk::kSym_inset || style == quorsdk::kSym_groove) == topOrLeft;
            firstColor = firstDark ? dark : light;
            secondColor = firstDark ? light : dark;
            if (style == quorsdk::kSym_inset || style == quorsdk::kSym_outset) secondColor = firstColor;
        }
        out.firstColors[s] = firstColor;
        out.secondColors[s] = secondColor;
    }
    for (int c = 0; c < 4; ++c) {
        const int v = verticalSideOf(c), h = horizontalSideOf(c);
        // The inner band's corner follows the outer one, reduced by what lies outside it: radius 8
        // with a band of 3 and a gap of 4 leaves 1. It turns square when nothing is left.
        out.inner.horizontal[c] = std::max(0.0f, radii.horizontal[c] - (out.first[v] + out.gap[v]));
        out.inner.vertical[c] = std::max(0.0f, radii.vertical[c] - (out.first[h] + out.gap[h]));
    }
    return out;
}

void paintBorderBands(const Rectangle &rect, const CornerRadii &radii, __AbstractCanvas &canvas,
                      const BorderSides &sides, float opacity)
{
    bool any = false;
    for (float w : sides.widths) any = any || w > 0;
    if (!any) return;
    const BandSplit split = splitBands(sides, radii);

    // The styles are kept in both passes. Those that split a side are not handled by name in
    // paintBorderPass, so each of their bands is drawn as a solid line.
    BorderSides first = sides;
    for (int s = 0; s < 4; ++s) {
        first.widths[s] = split.first[s];
        first.colors[s] = split.firstColors[s];
    }
    paintBorderPass(canvas, first, rect, opacity, radii);
    if (!split.hasSecondBand) return;

    const Edges e = edgesOf(rect);
    // The second pass gets a rectangle moved in by outer band and gap: a double border of width 10
    // on a box 100 wide starts 7 further in and is 86 wide.
    const float inLeft = split.first[kLeft] + split.gap[kLeft], inTop = split.first[kTop] + split.gap[kTop];
    const float inRight = split.first[kRight] + split.gap[kRight];
    const float inBottom = split.first[kBottom] + split.gap[kBottom];
    const Rectangle inner(e.left + inLeft, e.top + inTop, rect.width - inLeft - inRight,
                          rect.height - inTop - inBottom);
    BorderSides second = sides;
    for (int s = 0; s < 4; ++s) {
        second.widths[s] = split.second[s];
        second.colors[s] = split.secondColors[s];
    }
    paintBorderPass(canvas, second, inner, opacity, split.inner);
}

void paintBorderPass(__AbstractCanvas &canvas, const BorderSides &sides, const Rectangle &rect, float opacity,
                     const CornerRadii &radii)
{
    const BorderPrimitives &draw = borderPrimitives();
    const Rectangle rr = roundedRect(rect);
    const Edges e = edgesOf(rect), er = edgesOf(rr);
    const float *w = sides.widths;
    const uint32_t *colors = sides.colors;
    float hc[4], hs[4], vs[4];
    for (int c = 0; c < 4; ++c) {
        const float verticalWidth = w[verticalSideOf(c)], horizontalWidth = w[horizontalSideOf(c)];
        // Room kept free at each corner: hs and vs for solid lines and vertical sides, hc for
        // dashed and dotted horizontal ones. hc is 0 without a radius, so those run to the very
        // end.
        hs[c] = std::max(verticalWidth, radii.horizontal[c]);
        hc[c] = radii.horizontal[c] == 0 ? 0 : hs[c];
        vs[c] = std::max(horizontalWidth, radii.vertical[c]);
    }

    bool painted = false;
    // Each solid side claims one corner: top 0, left 1, bottom 2, right 3. With four solid sides
    // every corner is claimed exactly once.
    bool ownsCorner[4] = {false, false, false, false};
    // Strokes what the previous side left pending before clearing the dash, so that side is still
    // drawn with its own pattern. The top side comes first and has nothing pending.
    auto begin = [&](int side) {
        if (side == kTop) {
            canvas.setDash(nullptr, 0, 0);
        } else if (painted) {
            canvas.stroke();
            canvas.setDash(nullptr, 0, 0);
        }
        painted = true;
    };
    auto isPainted = [&](int side) { return sides.styles[side] != quorsdk::kSym_none && w[side] / 2 > 0; };

    // Top and bottom: dashed and dotted sides run into corners without radius.
    const int horizontalSides[2] = {kTop, kBottom};
    for (int side : horizontalSides) {
        if (!isPainted(side)) continue;
        begin(side);
        const bool top = side == kTop;
        // The corners at the left and right end of this side, whose room is taken off the line.
        const int a = top ? 0 : 1, b = top ? 3 : 2;
        const float width = w[side];
        const float edge = roundOff(top ? e.top : e.bottom);
        switch (sides.styles[side]) {
        case quorsdk::kSym_dashed: {
            // The line's position is its upper edge, so at the bottom it moves up by the width to
            // stay inside the box.
            const int32_t y = truncateToInt(top ? edge : edge - roundHalfAway(width));
            // The dash measures grow with the width and are rounded up: a width of 1.3 passes 6
            // and 3.
            draw.drawDashedLine(&canvas, truncateToInt(rr.width - hc[a] - hc[b]), truncateToInt(er.left + hc[a]), y,
                                true, roundHalfAway(width), roundUp(4.0 * width), roundUp(2.0 * width),
                                colors[side], opacity, truncateToInt(roundHalfAway(width) + 1.0));
            break;
        }
        case quorsdk::kSym_dotted: {
            const int32_t y = truncateToInt(top ? edge : edge - nearestInt(width));
            draw.drawDottedLine(&canvas, 2 * width, truncateToInt(er.left + hc[a]), y, true,
                                truncateToInt(rr.width - hc[a] - hc[b]), nearestInt(width), false, colors[side],
                                opacity);
            break;
        }
        default:
            // A solid line covers only the stretch between the corner areas, which are filled by
            // the corner loop below.
            draw.drawLine(&canvas, er.left + hs[a], top ? edge : edge - width, true, roundOff(rr.width - hs[a] - hs[b]),
                          width, colors[side], opacity);
            ownsCorner[top ? 0 : 2] = true;
            break;
        }
    }

    // Left and right stop at the corner squares.
    const int verticalSides[2] = {kLeft, kRight};
    for (int side : verticalSides) {
        if (!isPainted(side)) continue;
        begin(side);
        const bool left = side == kLeft;
        const int a = left ? 0 : 3, b = left ? 1 : 2;
        const float width = w[side];
        const float edge = roundOff(left ? e.left : e.right);
        const float y = roundOff(e.top + vs[a]);
        // Both corner areas come off the height: 50 high with top and bottom borders of 5 leaves
        // 40.
        const float length = rr.height - vs[a] - vs[b];
        switch (sides.styles[side]) {
        case quorsdk::kSym_dashed:
            draw.drawDashedLine(&canvas, truncateToInt(length), truncateToInt(left ? edge : edge - roundHalfAway(width)),
                                truncateToInt(y), false, roundHalfAway(width), roundUp(4.0 * width),
                                roundUp(2.0 * width), colors[side], opacity, 1);
            break;
        case quorsdk::kSym_dotted:
            draw.drawDottedLine(&canvas, 2 * width, truncateToInt(left ? edge : edge - nearestInt(width)),
                                truncateToInt(y), false, truncateToInt(length), nearestInt(width), true, colors[side],
                                opacity);
            break;
        default:
            draw.drawLine(&canvas, left ? edge : edge - width, y, false, length, width, colors[side], opacity);
            ownsCorner[left ? 1 : 3] = true;
            break;
        }
    }

    for (int c = 0; c < 4; ++c) {
        // A rounded corner is always drawn, a square one only if a solid side claimed it, since
        // dashed and dotted horizontal sides already run through it.
        if (!(radii.horizontal[c] + radii.vertical[c] > 0) && !ownsCorner[c]) continue;
        const int h = horizontalSideOf(c), v = verticalSideOf(c);
        // Right and bottom use the rounded true edge, as the side lines do. The edge of the
        // rounded rectangle can be one unit off, and the corner would then not meet its lines.
        const float x = c < 2 ? er.left : roundOff(e.right);
        const float y = c == 0 || c == 3 ? er.top : roundOff(e.bottom);
        // The signs mirror the shape: -1 along x for the right corners and -1 along y for the
        // bottom ones.
        draw.drawBorderCorner(&canvas, x, y, radii.horizontal[c], radii.vertical[c], w[h], w[v], c >= 2 ? -1.0f : 1.0f,
                              c == 1 || c == 2 ? -1.0f : 1.0f, colors[h], colors[v], opacity, opacity);
    }
    // Needed for the last side and the corners, because begin strokes only what came before it.
    canvas.stroke();
}

void drawBoxBorder(__RenderPropertyList &properties, const EdgeLengths &border, __AbstractCanvas &canvas,
                   const Rectangle &rect)
{
    // Relative widths are measured against a fixed 100, not against the size of the box.
    const LengthReference reference(&properties, 100);
    CornerRadii radii;
    computeCornerRadii(rect, &properties, radii);
    const uint32_t defaultColor = properties.getColor(quorsdk::kSym_text_color, PropertyValue());
    std::shared_ptr<IColorTheme> theme = properties.getColorTheme();
    uint32_t background = 0;
    properties.getColor(background);

    BorderSides sides;
    for (int s = 0; s < 4; ++s) {
        const float width = resolveLength(reference, border.values[s], border.units[s]);
        // Written this way to skip a width that is not a number as well as 0 and below. A skipped
        // side keeps the defaults of BorderSides.
        if (!(width > 0)) continue;
        sides.widths[s] = width;
        PropertyValue style = properties.getProperty(kStyleIds[s], PropertyValue::initSymbol(quorsdk::kSym_solid));
        sides.styles[s] = style.isSymbol() ? static_cast<SymbolID>(style.getPayload()) : quorsdk::kSym_solid;
        // An unset border colour falls back to the text colour.
        uint32_t color = properties.getProperty(kColorIds[s]).isUnset()
                             ? defaultColor
                             : properties.getColor(kColorIds[s], PropertyValue());
        // The theme adjusts the colour against the box's background and writes the result back
        // into the same variable.
        if (theme) theme->adjustForegroundColor(color, background, color);
        sides.colors[s] = color;
    }
    // An opacity beyond 1 would overflow the alpha of the colours it multiplies.
    const float opacity = std::min(fillOpacity(properties), 1.0f);
    paintBorderBands(rect, radii, canvas, sides, opacity);
}

void drawBoxBackground(const Rectangle &rect, __AbstractCanvas &canvas, __RenderPropertyList &properties,
                       uint32_t color)
{
    const float opacity = std::min(fillOpacity(properties), 1.0f);
    // A fully transparent background, or an opacity that is not a number, leaves the canvas
    // untouched.
    if (!(opacity > 0)) return;
    CornerRadii radii;
    computeCornerRadii(rect, &properties, radii);
    const Rectangle r = roundedRect(rect);

    std::shared_ptr<AbstractGradient> gradient;
    PropertyValue source = properties.getProperty(quorsdk::kSym_fill_gradient, PropertyValue());
    // A gradient can be named by symbol or by number. For any other value, or if the canvas finds
    // none, the plain colour fills the box.
    if (source.isNumeric() || source.isSymbol()) {
        const auto &list = properties.getPropertyList();
        gradient = canvas.getGradient(list ? list->owner : nullptr, source.isSymbol() ? source.getPayload()
                                                                                      : source.getInt());
    }
    if (gradient)
        canvas.setSourceGradient(gradient.get(), r, opacity);
    else
        canvas.setSourceRGBA(color, opacity);
    if (radii.isRounded()) {
        addRoundedRectanglePath(r, canvas, radii.horizontal, radii.vertical);
    } else {
        // Going through the edges gives the path a positive size even if the rectangle's width or
        // height is negative.
        const Edges e = edgesOf(r);
        canvas.rectangle(e.left, e.top, e.right - e.left, e.bottom - e.top);
    }
    canvas.fill();
    // The canvas was given a bare pointer, so the gradient is taken off it before the shared
    // pointer here lets go.
    if (gradient) canvas.setSourceGradient(nullptr, Rectangle(), 1.0f);
}

void drawRectangleOutline(const Rectangle &rect, __AbstractCanvas &canvas, float t, uint32_t color, float opacity)
{
    const BorderPrimitives &draw = borderPrimitives();
    const Rectangle r = roundedRect(rect);
    const Edges e = edgesOf(r);
    draw.drawLine(&canvas, e.left, e.top, true, r.width, t, color, opacity);
    draw.drawLine(&canvas, e.left, e.bottom - t, true, r.width, t, color, opacity);
    draw.drawLine(&canvas, e.left, e.top + t, false, r.height - 2 * t, t, color, opacity);
    draw.drawLine(&canvas, e.right - t, e.top + t, false, r.height - 2 * t, t, color, opacity);
    canvas.stroke();
}

}  // namespace quor
