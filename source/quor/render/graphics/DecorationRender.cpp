#include "render/graphics/DecorationRender.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/Canvas.h"

namespace quor {

namespace {

const double kPi = 4 * std::atan(1.0);

double degrees(double radians) { return radians * 180.0 / kPi; }

// One stroked piece of a line, offset along it and centred half the width inside the edge.
void strokePiece(__AbstractCanvas &canvas, float x, float y, bool horizontal, float offset, float length, float width)
{
    if (horizontal) {
        canvas.moveTo(x + offset, y + width / 2);
        canvas.relativeLineTo(length, 0);
    } else {
        canvas.moveTo(x + width / 2, y + offset);
        canvas.relativeLineTo(0, length);
    }
    canvas.stroke();
}

// The lengths of a dashed line's pieces: lead-in, gap after it, dashed middle, tail.
struct DashPieces {
    int64_t lead = 0;
    int64_t space = 0;
    int64_t middle = 0;
    int64_t tail = 0;
};

DashPieces splitDashedLine(int64_t length, int64_t dash, int64_t gap, int64_t end)
{
    DashPieces p;
    int64_t h = length - 2 * end;
    // Whole periods of dash and gap over h, the rest split between the two solid ends.
    auto spread = [&](int64_t over, int64_t extra) {
        int64_t count = (over + dash) / (dash + gap);
        int64_t rest = over - (count * gap + (count - 1) * dash);
        p.lead = rest / 2 + extra;
        p.tail = (rest + 1) / 2 + extra;
    };
    if (h < 0) {
        p.lead = length;
    } else if (h < gap) {
        p.lead = h + end;
    } else if (end == 0) {
        spread(h, 0);
    } else if (h < gap + 2) {
        p.lead = h + end;
    } else {
        if (end < 0) h -= 2;
        if (h <= 0)
            p.lead = h + end;
        else
            spread(h, end);
    }
    if (length <= gap + 1) {
        p.lead = length;
        p.tail = 0;
    } else if (p.lead == dash) {
        p.lead = 0;
    } else {
        p.space = gap;
    }
    p.middle = length - p.space - p.tail - p.lead;
    return p;
}

}  // namespace

int32_t truncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    const double low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::min(std::max(std::trunc(value), low), high));
}

int32_t roundHalfAway(double value) { return truncateToInt(std::round(value)); }

int32_t roundUp(double value) { return truncateToInt(value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5)); }

int32_t nearestInt(double value) { return truncateToInt(std::nearbyint(value)); }

bool DecorationRender::drawLine(__AbstractCanvas *canvas, float x, float y, bool horizontal, float length, float width,
                                const uint32_t &color, const float &alpha)
{
    if (!canvas) return false;
    canvas->setLineCap(0);
    canvas->setSourceRGBA(color, alpha);
    canvas->setLineWidth(std::max(std::round(width), 1.0f));
    canvas->setDash(nullptr, 0, 0);
    strokePiece(*canvas, x, y, horizontal, 0, length, width);
    return true;
}

bool DecorationRender::drawDashedLine(__AbstractCanvas *canvas, int32_t length, int32_t x, int32_t y, bool horizontal,
                                      int32_t width, int32_t dash, int32_t gap, const uint32_t &color,
                                      const float &alpha, int32_t endLength)
{
    // A dash and gap that sum to 0 would divide by it.
    if (!canvas || length <= 0 || width <= 0 || dash <= 0 || gap <= 0) return false;
    const DashPieces p = splitDashedLine(length, dash, gap, endLength);
    const float w = static_cast<float>(width);
    auto setPen = [&] {
        canvas->setSourceRGBA(color, alpha);
        canvas->setLineCap(0);
        canvas->setLineWidth(w);
    };
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    setPen();
    if (p.lead > 0) {
        canvas->setDash(nullptr, 0, 0);
        strokePiece(*canvas, fx, fy, horizontal, 0, static_cast<float>(p.lead), w);
        setPen();
    }
    if (p.middle > 0) {
        const float pattern[2] = {static_cast<float>(dash), static_cast<float>(gap)};
        canvas->setDash(pattern, 2, 0);
        strokePiece(*canvas, fx, fy, horizontal, static_cast<float>(p.lead + p.space), static_cast<float>(p.middle), w);
        setPen();
    }
    if (p.tail > 0) {
        canvas->setDash(nullptr, 0, 0);
        strokePiece(*canvas, fx, fy, horizontal, static_cast<float>(p.lead + p.space + p.middle),
                    static_cast<float>(p.tail), w);
    }
    return true;
}

bool DecorationRender::drawDottedLine(__AbstractCanvas *canvas, float spacingHint, int32_t x, int32_t y,
                                      bool horizontal, int32_t length, int32_t dotSize, bool centred,
                                      const uint32_t &color, const float &alpha)
{
    // Written so that a hint that is not a number is refused too.
    if (!canvas || length <= 0 || dotSize <= 0 || !(spacingHint > 0) || !(spacingHint > dotSize)) return false;
    const double e = dotSize;
    const double extended = centred ? static_cast<double>(length) + 2 * e : static_cast<double>(length);
    const double count = std::max(std::round(((spacingHint - e) + extended) / (e + spacingHint)), 2.0);
    const float spacing = static_cast<float>((extended - e) / (count - 1));
    const float start = static_cast<float>(centred ? spacing - e / 2 : e / 2);
    canvas->setSourceRGBA(color, alpha);
    canvas->setLineCap(1);
    canvas->setLineWidth(static_cast<float>(e));
    const float pattern[2] = {0, spacing};
    canvas->setDash(pattern, 2, 0);
    const float half = static_cast<float>(e / 2);
    if (horizontal) {
        canvas->moveTo(static_cast<float>(x) + start, static_cast<float>(y) + half);
        canvas->relativeLineTo(static_cast<float>(length) - start, 0);
    } else {
        canvas->moveTo(static_cast<float>(x) + half, static_cast<float>(y) + start);
        canvas->relativeLineTo(0, static_cast<float>(length) - start);
    }
    canvas->stroke();
    return true;
}

bool DecorationRender::drawBorderCorner(__AbstractCanvas *canvas, float cx, float cy, float r1, float r2, float w1,
                                        float w2, float sx, float sy, const uint32_t &c1, const uint32_t &c2,
                                        const float &a1, const float &a2)
{
    if (!canvas) return false;
    const float ir1 = r1 - w2, ir2 = r2 - w1;
    const bool inner = ir1 > 0 && ir2 > 0;
    const bool outer = r1 > 0 && r2 > 0;
    const float turn = sx * sy;
    const float fo = r2 > 0 ? static_cast<float>(degrees(std::atan(r1 / r2))) : 45.0f;
    const float fi = ir2 > 0 ? static_cast<float>(degrees(std::atan(ir1 / ir2))) : 45.0f;
    const float ex = cx + sx * r1, ey = cy + sy * r2;
    // Where the inner edge starts: on the inner ellipse, else at the inner corner.
    auto innerStart = [&](float from, float to, int32_t direction) {
        if (inner) {
            canvas->addEllipticalArc(ex, ey, ir1, ir2, from, to, direction);
        } else {
            canvas->moveTo(cx + sx * w2, cy + sy * w1);
            if (ir1 > 0) canvas->relativeLineTo(sx * ir1, 0);
        }
    };

    // The half along the horizontal side.
    const bool ccw = turn < 0;
    const float base = sy < 1 ? 90.0f : 270.0f;
    canvas->setLineCap(0);
    canvas->setSourceRGBA(c1, a1);
    canvas->beginPath();
    innerStart(base - turn * fi, base, ccw ? 1 : 0);
    const float b = std::max(r1, w2);
    canvas->lineTo(cx + sx * b, cy + sy * w1);
    canvas->relativeLineTo(0, -sy * w1);
    if (b > r1) canvas->relativeLineTo(-sx * (b - r1), 0);
    if (outer)
        canvas->addEllipticalArc(ex, ey, r1, r2, base, base - turn * fo, ccw ? 0 : 1);
    else
        canvas->lineTo(cx, cy);
    if (c1 != c2 || a1 != a2) {
        canvas->closePath();
        canvas->fill();
        canvas->setLineCap(0);
        canvas->setSourceRGBA(c2, a2);
        canvas->beginPath();
    }

    // The half along the vertical side.
    const bool ccw2 = turn >= 1;
    const float base2 = sx < 1 ? 0.0f : 180.0f;
    innerStart(base2 + turn * (90 - fi), base2, ccw2 ? 1 : 0);
    const float q = std::max(r2, w1);
    canvas->lineTo(cx + sx * w2, cy + sy * q);
    canvas->relativeLineTo(-sx * w2, 0);
    if (q > r2) canvas->relativeLineTo(0, -sy * (q - r2));
    if (outer)
        canvas->addEllipticalArc(ex, ey, r1, r2, base2, base2 + turn * (90 - fo), ccw2 ? 0 : 1);
    else
        canvas->lineTo(cx, cy);
    canvas->closePath();
    canvas->fill();
    return true;
}

bool drawBorderLine(__AbstractCanvas &canvas, const PointF &start, const PointF &end, quorsdk::SymbolID style,
                    float weight, uint32_t color, float scale)
{
    const float w = weight * scale;
    if (style == quorsdk::kSym_none || !(w > 0)) return false;
    const bool horizontal = start.y == end.y;
    const float from = horizontal ? std::min(start.x, end.x) : std::min(start.y, end.y);
    const float length = horizontal ? std::fabs(end.x - start.x) : std::fabs(end.y - start.y);
    if (!std::isfinite(from) || !std::isfinite(length) || !std::isfinite(w)) return false;
    // The lines lie on the far side of the edge they are given: move it back by half a width.
    const float x = horizontal ? from : start.x - w / 2;
    const float y = horizontal ? start.y - w / 2 : from;
    const float opacity = 1.0f;
    switch (style) {
    case quorsdk::kSym_dashed:
        return DecorationRender::drawDashedLine(&canvas, truncateToInt(length), truncateToInt(x), truncateToInt(y),
                                                horizontal, roundHalfAway(w), roundUp(4.0 * w), roundUp(2.0 * w),
                                                color, opacity, 0);
    case quorsdk::kSym_dotted:
        return DecorationRender::drawDottedLine(&canvas, 2 * w, truncateToInt(x), truncateToInt(y), horizontal,
                                                truncateToInt(length), nearestInt(w), false, color, opacity);
    default: return DecorationRender::drawLine(&canvas, x, y, horizontal, length, w, color, opacity);
    }
}

}  // namespace quor
