#include "graphics/StyledLine.h"

#include <cmath>

#include "render/container/BorderPainting.h"
#include "render/graphics/DecorationRender.h"
#include "services/Canvas.h"

namespace quor {

namespace {

// One line of the segment: its centre moved by (fx, fy) times the offset, every coordinate
// rounded to a whole pixel and, for an odd width, moved on to the pixel's centre.
void strokeLine(__AbstractCanvas &canvas, const PointF &start, const PointF &end, float fx, float fy, float offset,
                float width)
{
    const int32_t pixels = roundUp(width);
    const bool odd = pixels % 2 != 0;
    const float x0 = static_cast<float>(roundUp(start.x + fx * offset)) + (odd ? fx : 0.0f);
    const float y0 = static_cast<float>(roundUp(start.y + fy * offset)) + (odd ? fy : 0.0f);
    const float x1 = static_cast<float>(roundUp(end.x + fx * offset)) + (odd ? fx : 0.0f);
    const float y1 = static_cast<float>(roundUp(end.y + fy * offset)) + (odd ? fy : 0.0f);
    canvas.moveTo(x0, y0);
    canvas.setLineWidth(static_cast<float>(pixels));
    canvas.lineTo(x1, y1);
    canvas.stroke();
}

}  // namespace

void drawStyledLine(__AbstractCanvas &canvas, quorsdk::SymbolID style, float width, uint32_t color, float alpha,
                    const PointF &start, const PointF &end)
{
    BorderSides sides;
    sides.styles[0] = style;
    sides.widths[0] = width;
    const BandSplit split = splitBands(sides, CornerRadii());
    const float first = split.first[0], second = split.second[0];

    // The unit normal's halves: a vertical segment steps along x, any other along y.
    float fx = 0, fy = 0;
    if (start.x == end.x)
        fx = start.y <= end.y ? 0.5f : -0.5f;
    else
        fy = start.x <= end.x ? 0.5f : -0.5f;

    canvas.setSourceRGBA(color, alpha);
    if (!(first > 0)) return;
    if (!std::isfinite(width) || !std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
        !std::isfinite(end.y))
        return;

    switch (style) {
    case quorsdk::kSym_dashed: {
        const float dash[2] = {2 * width, width};
        canvas.setLineCap(0);
        canvas.setDash(dash, 2, 0);
        break;
    }
    case quorsdk::kSym_dotted: {
        const float dots[2] = {0, 2 * width};
        canvas.setLineCap(1);
        canvas.setDash(dots, 2, 0);
        break;
    }
    case quorsdk::kSym_solid:
        canvas.setDash(nullptr, 0, 0);
        break;
    default:
        break;
    }

    strokeLine(canvas, start, end, fx, fy, first - width, first);
    if (second > 0) {
        canvas.setSourceRGBA(color, alpha);
        strokeLine(canvas, start, end, fx, fy, width - second, second);
    }
}

}  // namespace quor
