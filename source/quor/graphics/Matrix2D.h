// The single-precision 2D transform of the OpenGL side, the float counterpart of
// QuorTransform: the same row-vector form ((x', y', w') = (x, y, w) . M, m6 and m7
// translate, m2 m5 m8 the perspective column), the same kinds (0 identity, 1 scale,
// 2 translate, 3 affine, 4 perspective) and the same tolerance 1e-4. The nine floats are
// uploaded unchanged as a GLSL mat3. A plain value; nothing is allocated.
#ifndef QUOR_GRAPHICS_MATRIX2D_H
#define QUOR_GRAPHICS_MATRIX2D_H

#include <cstdint>

#include "render/container/QuorTransform.h"

namespace quor {

class Matrix2D {
public:
    enum Kind { kIdentity = 0, kScale = 1, kTranslate = 2, kAffine = 3, kPerspective = 4 };

    // A homogeneous vector; it converts to and from QuorTransform's component by component.
    struct Vector {
        float x = 0;
        float y = 0;
        float w = 1;

        Vector() {}
        Vector(float x_, float y_, float w_ = 1) : x(x_), y(y_), w(w_) {}
        explicit Vector(const QuorTransform::Vector &v)
            : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), w(static_cast<float>(v.w))
        {
        }
        QuorTransform::Vector toTransformVector() const
        {
            QuorTransform::Vector v;
            v.x = x, v.y = y, v.w = w;
            return v;
        }
    };

    Matrix2D() {}
    // The matrix column by column: m0, m3, m6, m1, m4, m7, m2, m5, m8; classified.
    Matrix2D(float c0, float c1, float c2, float c3, float c4, float c5, float c6, float c7, float c8);
    // The 2x2 linear part (m0, m1 / m3, m4), no translation; classified.
    Matrix2D(float a0, float a1, float a3, float a4);
    // Element by element, the kind copied as it is.
    explicit Matrix2D(const QuorTransform &transform);
    QuorTransform toTransform() const;

    static Matrix2D makeTranslate(float tx, float ty);
    static Matrix2D makeScale(float sx, float sy);

    // Each setter reclassifies.
    void setScaleX(float v);
    void setScaleY(float v);
    void setTranslateX(float v);
    void setTranslateY(float v);
    float &scaleY() { return m[4]; }
    float &translateX() { return m[6]; }
    float &translateY() { return m[7]; }

    // The kind the elements describe.
    int32_t classify() const;
    // second . first: a point is mapped by second, then by first. The kind comes from the
    // operands' kinds, not from the product's elements.
    static Matrix2D multiply(const Matrix2D &first, const Matrix2D &second);
    // this = other . this: the other matrix applies before this one.
    void preConcat(const Matrix2D &other);
    // The inverse; the zero matrix of kind 4 when there is none (perspective, a negligible
    // first or second row, or a determinant below 1e-8).
    Matrix2D inverted() const;
    // (x, y, w) . M without a perspective divide; unchanged for the identity kind.
    Vector mapVector(const Vector &v) const;
    Vector mapVector(float x, float y, float w = 1) const;

    // Row by row.
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int32_t kind = kIdentity;
};

}  // namespace quor

#endif
