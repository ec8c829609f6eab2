// The decoration renderer's stroke functions: solid, dashed and dotted straight lines and
// the corner piece of a rounded border. They take the canvas explicitly, draw through its
// path and dash operations only, and answer true when they drew; degenerate input draws
// nothing and answers false. Colours and opacities are passed by reference.
#ifndef QUOR_RENDER_GRAPHICS_DECORATIONRENDER_H
#define QUOR_RENDER_GRAPHICS_DECORATIONRENDER_H

#include <cstdint>
#include <vector>

#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"
#include "services/DecorationTypes.h"

namespace quor {

class __AbstractCanvas;

// Whole-number conversions of the line and border code. Values beyond the int range clamp
// to it and a value that is not a number gives 0.
// Toward zero.
int32_t truncateToInt(double value);
// Halves away from zero.
int32_t roundHalfAway(double value);
// floor(v + 0.5) above 0, ceil(v - 0.5) otherwise.
int32_t roundUp(double value);
// To the nearest, halves to even.
int32_t nearestInt(double value);

// Also the highlight drawer of a section (InteractionServices::createDecorationRender): the
// shapes of highlights and rounded squares. Those operations draw nothing here; the
// interaction code supplies the real ones.
class DecorationRender {
public:
    virtual ~DecorationRender() {}

    // Rounded highlight shapes around the rectangles (page coordinates, mapped through the
    // transform) in the style; mode picks the pass (0 fill, 1 outline).
    virtual void drawGraphicalHighlight(__AbstractCanvas &canvas, const std::vector<Rectangle> &rects,
                                        const HighlightStyle &style, const QuorTransform &transform, int32_t mode)
    {
        (void)canvas, (void)rects, (void)style, (void)transform, (void)mode;
    }
    // Plain fills of the rectangles in the style's background colour, mapped the same way.
    virtual void drawHighlightRectangles(__AbstractCanvas &canvas, const std::vector<Rectangle> &rects,
                                         const HighlightStyle &style, const QuorTransform &transform)
    {
        (void)canvas, (void)rects, (void)style, (void)transform;
    }
    // One rounded square around each group of rectangles (canvas coordinates).
    virtual void drawRoundedSquares(__AbstractCanvas &canvas, const std::vector<std::vector<Rectangle>> &groups,
                                    uint32_t color, float width)
    {
        (void)canvas, (void)groups, (void)color, (void)width;
    }

    // A butt-capped line of width round(width), at least 1, centred half the unrounded width
    // inside the edge at (x, y), along x when horizontal, else along y. False without a
    // canvas.
    static bool drawLine(__AbstractCanvas *canvas, float x, float y, bool horizontal, float length, float width,
                         const uint32_t &color, const float &alpha);
    // A solid lead-in, a middle dashed by `dash` and `gap` and a solid tail, their lengths
    // chosen so that whole dashes fit with equal ends; `endLength` is the part of each end
    // that belongs to a corner. False without a canvas or for a length, width, dash or gap
    // that is not above 0.
    static bool drawDashedLine(__AbstractCanvas *canvas, int32_t length, int32_t x, int32_t y, bool horizontal,
                               int32_t width, int32_t dash, int32_t gap, const uint32_t &color, const float &alpha,
                               int32_t endLength);
    // Round dots of the size spread evenly over the length, about `spacingHint` apart;
    // centred grows the length by two dot sizes (the dots reach into the corners). False
    // without a canvas, for a length, dot size or hint that is not above 0, or when the
    // hint does not exceed the dot size.
    static bool drawDottedLine(__AbstractCanvas *canvas, float spacingHint, int32_t x, int32_t y, bool horizontal,
                               int32_t length, int32_t dotSize, bool centred, const uint32_t &color,
                               const float &alpha);
    // Fills the corner between the outer ellipse (radiusX, radiusY about the corner) and the
    // inner one (less the side widths) in two halves: the first in the colour of the
    // horizontal side (width `horizontalWidth`), the second in that of the vertical side.
    // The signs (+1 or -1) point from the corner into the box. False without a canvas.
    static bool drawBorderCorner(__AbstractCanvas *canvas, float cornerX, float cornerY, float radiusX, float radiusY,
                                 float horizontalWidth, float verticalWidth, float signX, float signY,
                                 const uint32_t &firstColor, const uint32_t &secondColor, const float &firstAlpha,
                                 const float &secondAlpha);
};

// A rule from start to end (along x when the points share their y, else along y) in the
// style solid, dashed or dotted, weight x scale wide and centred on the points: dashes of
// round up(4 w) with gaps of round up(2 w), dots of nearest(w) about 2 w apart. None draws
// nothing; any other style is solid. False when nothing was drawn.
bool drawBorderLine(__AbstractCanvas &canvas, const PointF &start, const PointF &end, quorsdk::SymbolID style,
                    float weight, uint32_t color, float scale);

}  // namespace quor

#endif
