// The box painter: a container's background fill (colour or gradient, rounded corners), its
// border (four sides, each with its width, style and colour, and elliptical corners) and the
// outline around it. Every side is reduced to one or two plain bands (double, thick_thin,
// thin_thick, groove and ridge split; inset, outset, groove and ridge shaded), each band to
// solid, dashed or dotted lines, and the joints to corner pieces, drawn through a table of
// line primitives that tests may replace. Sides are indexed top 0, left 1, bottom 2, right 3;
// corners top-left 0, bottom-left 1, bottom-right 2, top-right 3.
#ifndef QUOR_RENDER_CONTAINER_BORDERPAINTING_H
#define QUOR_RENDER_CONTAINER_BORDERPAINTING_H

#include <cstdint>

#include "UlxSymbols.h"
#include "render/container/Container.h"

namespace quor {

class __AbstractCanvas;

// The line and corner primitives the painter draws with (the decoration renderer's).
struct BorderPrimitives {
    bool (*drawLine)(__AbstractCanvas *canvas, float x, float y, bool horizontal, float length, float width,
                     const uint32_t &color, const float &alpha);
    bool (*drawDashedLine)(__AbstractCanvas *canvas, int32_t length, int32_t x, int32_t y, bool horizontal,
                           int32_t width, int32_t dash, int32_t gap, const uint32_t &color, const float &alpha,
                           int32_t endLength);
    bool (*drawDottedLine)(__AbstractCanvas *canvas, float spacingHint, int32_t x, int32_t y, bool horizontal,
                           int32_t length, int32_t dotSize, bool centred, const uint32_t &color, const float &alpha);
    bool (*drawBorderCorner)(__AbstractCanvas *canvas, float cornerX, float cornerY, float radiusX, float radiusY,
                             float horizontalWidth, float verticalWidth, float signX, float signY,
                             const uint32_t &firstColor, const uint32_t &secondColor, const float &firstAlpha,
                             const float &secondAlpha);
};

// The table in use: the decoration renderer's unless a ScopedBorderPrimitives replaced it.
const BorderPrimitives &borderPrimitives();

// Replaces the primitives for its lifetime (one thread at a time draws borders then).
class ScopedBorderPrimitives {
public:
    explicit ScopedBorderPrimitives(const BorderPrimitives &replacement);
    ~ScopedBorderPrimitives();
    ScopedBorderPrimitives(const ScopedBorderPrimitives &) = delete;
    ScopedBorderPrimitives &operator=(const ScopedBorderPrimitives &) = delete;

private:
    const BorderPrimitives *m_previous;
    BorderPrimitives m_table;
};

// Corner radii in corner order: horizontal (along the top or bottom side) and vertical.
struct CornerRadii {
    float horizontal[4] = {0, 0, 0, 0};
    float vertical[4] = {0, 0, 0, 0};

    // Some corner has both radii above 0.
    bool isRounded() const;
};

// Four sides of a band set.
struct BorderSides {
    quorsdk::SymbolID styles[4] = {quorsdk::kSym_solid, quorsdk::kSym_solid, quorsdk::kSym_solid, quorsdk::kSym_solid};
    float widths[4] = {0, 0, 0, 0};
    uint32_t colors[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
};

// What splitting the sides into bands gives: per side the first band, the gap and the
// second band with their colours, and the radii inside the first band and gap.
struct BandSplit {
    float first[4] = {0, 0, 0, 0};
    float gap[4] = {0, 0, 0, 0};
    float second[4] = {0, 0, 0, 0};
    uint32_t firstColors[4] = {0, 0, 0, 0};
    uint32_t secondColors[4] = {0, 0, 0, 0};
    CornerRadii inner;
    bool hasSecondBand = false;
};

// The radii of a box from the four border_radius properties: a pair gives its own two
// radii, a single value is circular (the smaller of the two) unless it is a percentage;
// each radius is resolved against half the side and limited to it, and never below 0.
void computeCornerRadii(const Rectangle &rect, const __RenderPropertyList *properties, CornerRadii &out);

// The dark and light shades of a side colour for the 3D styles.
void shadeColor(uint32_t color, uint32_t &dark, uint32_t &light);

// Splits every side of width 3 or more by its style and shades the 3D styles.
BandSplit splitBands(const BorderSides &sides, const CornerRadii &radii);

// Paints a band set: the first bands, then the second bands inside them.
void paintBorderBands(const Rectangle &rect, const CornerRadii &radii, __AbstractCanvas &canvas,
                      const BorderSides &sides, float opacity);

// Paints one band per side (top, bottom, left, right) and the corner pieces.
void paintBorderPass(__AbstractCanvas &canvas, const BorderSides &sides, const Rectangle &rect, float opacity,
                     const CornerRadii &radii);

// Resolves a container's border (widths against 100, styles and colours through the
// colour theme, opacity from fill_opacity) and paints it in the border-box rectangle.
void drawBoxBorder(__RenderPropertyList &properties, const EdgeLengths &border, __AbstractCanvas &canvas,
                   const Rectangle &rect);

// Fills the rectangle with the colour (or the list's gradient) at the list's fill_opacity,
// limited to 1, with the list's corner radii; nothing at an opacity not above 0.
void drawBoxBackground(const Rectangle &rect, __AbstractCanvas &canvas, __RenderPropertyList &properties,
                       uint32_t color);

// Four solid lines of the width inside the rectangle (rounded first).
void drawRectangleOutline(const Rectangle &rect, __AbstractCanvas &canvas, float lineWidth, uint32_t color,
                          float opacity);

}  // namespace quor

#endif
