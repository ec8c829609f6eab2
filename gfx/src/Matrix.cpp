/*
 * Does 3x3 matrix arithmetic on 2D points and rectangles. The nine floats are stored row by row
 * and multiply a column vector (x, y, 1), so translation sits in the third column and perspective
 * in the bottom row. The translate, scale and rotate steps build a small matrix and hand it to
 * preConcat, which multiplies it in on the right, where it acts on points before the existing
 * transform.
 */
#include "gfx/Matrix.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace gfx {

Rect Rect::sorted() const
{
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

void Matrix::reset() { setAll(1, 0, 0, 0, 1, 0, 0, 0, 1); }

void Matrix::setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY, float persp0,
                    float persp1, float persp2)
{
    const float v[9] = {scaleX, skewX, transX, skewY, scaleY, transY, persp0, persp1, persp2};
    std::copy(v, v + 9, m_v);
}

bool Matrix::isIdentity() const
{
    static const Matrix identity;
    // The comparison is exact: an identity matrix after preRotate(360) no longer matches, because
    // the computed sine is tiny but not zero.
    return *this == identity;
}

bool Matrix::operator==(const Matrix &other) const { return std::equal(m_v, m_v + 9, other.m_v); }

void Matrix::preConcat(const Matrix &o)
{
    // Gathered in a temporary because a row of m_v is read for three results, and o may be this
    // same matrix.
    float r[9];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row * 3 + col] = m_v[row * 3] * o.m_v[col] + m_v[row * 3 + 1] * o.m_v[3 + col] +
                               m_v[row * 3 + 2] * o.m_v[6 + col];
    std::copy(r, r + 9, m_v);
}

void Matrix::preTranslate(float dx, float dy)
{
    Matrix t;
    // On a matrix that scales by 2, dx = 3 moves the mapped origin to 6, since the existing scale
    // applies to the shift.
    t.setAll(1, 0, dx, 0, 1, dy, 0, 0, 1);
    preConcat(t);
}

void Matrix::preScale(float sx, float sy)
{
    Matrix t;
    t.setAll(sx, 0, 0, 0, sy, 0, 0, 0, 1);
    preConcat(t);
}

void Matrix::preRotate(float degrees)
{
    double radians = degrees * M_PI / 180.0;
    float s = static_cast<float>(std::sin(radians));
    float c = static_cast<float>(std::cos(radians));
    Matrix t;
    t.setAll(c, -s, 0, s, c, 0, 0, 0, 1);
    preConcat(t);
}

bool Matrix::invert(Matrix &out) const
{
    const float *m = m_v;
    double a = double(m[4]) * m[8] - double(m[5]) * m[7];
    double b = double(m[5]) * m[6] - double(m[3]) * m[8];
    double c = double(m[3]) * m[7] - double(m[4]) * m[6];
    double det = m[0] * a + m[1] * b + m[2] * c;
    // On failure out keeps its old contents.
    if (det == 0 || !std::isfinite(det)) return false;
    double inv = 1.0 / det;
    // Transposed cofactors over the determinant; the arguments are computed before setAll writes,
    // so out may be this matrix.
    out.setAll(float(a * inv), float((double(m[2]) * m[7] - double(m[1]) * m[8]) * inv),
               float((double(m[1]) * m[5] - double(m[2]) * m[4]) * inv), float(b * inv),
               float((double(m[0]) * m[8] - double(m[2]) * m[6]) * inv),
               float((double(m[2]) * m[3] - double(m[0]) * m[5]) * inv), float(c * inv),
               float((double(m[1]) * m[6] - double(m[0]) * m[7]) * inv),
               float((double(m[0]) * m[4] - double(m[1]) * m[3]) * inv));
    return true;
}

Point Matrix::mapPoint(Point p) const
{
    float x = m_v[0] * p.x + m_v[1] * p.y + m_v[2];
    float y = m_v[3] * p.x + m_v[4] * p.y + m_v[5];
    if (hasPerspective()) {
        float w = m_v[6] * p.x + m_v[7] * p.y + m_v[8];
        // With w at zero the undivided coordinates are returned.
        if (w != 0) {
            x /= w;
            y /= w;
        }
    }
    return Point{x, y};
}

Rect Rect::bounding(const Point *points, size_t count)
{
    if (count == 0) return Rect();
    Rect out{points[0].x, points[0].y, points[0].x, points[0].y};
    for (size_t i = 1; i < count; ++i) {
        out.left = std::min(out.left, points[i].x);
        out.top = std::min(out.top, points[i].y);
        out.right = std::max(out.right, points[i].x);
        out.bottom = std::max(out.bottom, points[i].y);
    }
    return out;
}

Rect Matrix::mapRect(const Rect &r) const
{
    Point corners[4] = {mapPoint({r.left, r.top}), mapPoint({r.right, r.top}), mapPoint({r.left, r.bottom}),
                        mapPoint({r.right, r.bottom})};
    // Turned by 90 degrees, a rectangle 2 wide and 1 high at the origin spans about -1 to 0 in x
    // and 0 to 2 in y.
    return Rect::bounding(corners, 4);
}

QTransform Matrix::toQTransform() const
{
    // Qt multiplies row vectors, so the matrix is passed transposed.
    return QTransform(m_v[kScaleX], m_v[kSkewY], m_v[kPersp0], m_v[kSkewX], m_v[kScaleY], m_v[kPersp1],
                      m_v[kTransX], m_v[kTransY], m_v[kPersp2]);
}

}  // namespace gfx
