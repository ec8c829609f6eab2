#include "graphics/Icon.h"

#include <cmath>

namespace quor {

namespace {

// A scale only from a finite wanted size over a positive natural one.
bool scaleFor(double wanted, double base, double &scale)
{
    if (!(base > 0) || !std::isfinite(wanted) || !std::isfinite(base)) return false;
    scale = wanted / base;
    return true;
}

}  // namespace

void Icon::setWidth(double width)
{
    double scale;
    if (scaleFor(width, m_baseWidth, scale)) setScale(scale);
}

void Icon::setHeight(double height)
{
    double scale;
    if (scaleFor(height, m_baseHeight, scale)) setScale(scale);
}

const Matrix2D &Icon::getExtraTransform() const
{
    static const Matrix2D identity;
    return identity;
}

void Icon::drawScaled(__AbstractCanvas &canvas, double scale, float x, float y)
{
    std::lock_guard<std::mutex> hold(m_drawLock);
    setScale(scale);
    draw(canvas, x, y);
}

}  // namespace quor
