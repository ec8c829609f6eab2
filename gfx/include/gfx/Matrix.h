// A 3x3 matrix mapping column points (x, y, 1): [scaleX skewX transX; skewY scaleY transY;
// persp0 persp1 persp2]. The pre operations apply the new map before this one (to user space).
#pragma once

#include "gfx/Export.h"

#include <cstddef>

class QTransform;

namespace gfx {

struct Point {
    float x = 0;
    float y = 0;
};

struct GFX_API Rect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    static Rect fromXYWH(float x, float y, float w, float h) { return Rect{x, y, x + w, y + h}; }
    // The smallest rectangle holding the points; empty at the origin for none.
    static Rect bounding(const Point *points, size_t count);
    // Left above right and top above bottom.
    Rect sorted() const;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool isEmpty() const { return !(left < right && top < bottom); }
};

class GFX_API Matrix {
public:
    enum { kScaleX, kSkewX, kTransX, kSkewY, kScaleY, kTransY, kPersp0, kPersp1, kPersp2 };

    Matrix() { reset(); }
    void reset();
    float get(int index) const { return m_v[index]; }
    void set(int index, float value) { m_v[index] = value; }
    void setAll(float scaleX, float skewX, float transX, float skewY, float scaleY, float transY, float persp0,
                float persp1, float persp2);
    bool isIdentity() const;
    bool hasPerspective() const { return m_v[kPersp0] != 0 || m_v[kPersp1] != 0 || m_v[kPersp2] != 1; }
    // Only scale and translation.
    bool isScaleTranslate() const { return !hasPerspective() && m_v[kSkewX] == 0 && m_v[kSkewY] == 0; }

    // this = this x other.
    void preConcat(const Matrix &other);
    void preTranslate(float dx, float dy);
    void preScale(float sx, float sy);
    void preRotate(float degrees);
    // False (and this unchanged) for a singular matrix.
    bool invert(Matrix &out) const;

    Point mapPoint(Point p) const;
    // The bounds of the mapped corners.
    Rect mapRect(const Rect &r) const;
    QTransform toQTransform() const;

    bool operator==(const Matrix &other) const;
    bool operator!=(const Matrix &other) const { return !(*this == other); }

private:
    float m_v[9];
};

}  // namespace gfx
