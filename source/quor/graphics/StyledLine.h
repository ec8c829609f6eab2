// Text decoration lines (underline, overline, line-through) drawn one straight segment at a
// time in a border style: one or two stroked lines, dashes or dots, each snapped to whole
// device pixels so that thin lines stay crisp.
#ifndef QUOR_GRAPHICS_STYLEDLINE_H
#define QUOR_GRAPHICS_STYLEDLINE_H

#include <cstdint>

#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"

namespace quor {

class __AbstractCanvas;

// Draws the segment whose centre line runs from start to end, width wide in all, through
// setSourceRGBA, setLineCap, setDash, moveTo, setLineWidth, lineTo and stroke. The width is
// split as a border side of the style is (double, thick_thin, thin_thick, groove and ridge
// give two lines from 3 up); the first line lies above a segment drawn left to right and to
// the left of one drawn downwards, the second on the other side, and the opposite direction
// swaps the sides. dashed and dotted set their dash and cap, solid clears the dash, any
// other style leaves both as they were. A width that is not above 0, or a value that is not
// finite, sets the colour only.
void drawStyledLine(__AbstractCanvas &canvas, quorsdk::SymbolID style, float width, uint32_t color, float alpha,
                    const PointF &start, const PointF &end);

}  // namespace quor

#endif
