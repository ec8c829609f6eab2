// The 3x3 transform of placements, pan/zoom and hit-test mapping, in row-vector form:
// (x', y', w') = (x, y, 1) . M, so m20/m21 translate and m02/m12/m22 are the perspective
// column. The kind tag (0 identity, 1 scale, 2 translate, 3 affine, 4 perspective) tells
// which coefficients may differ from the identity and picks the fast paths. A plain value.
#ifndef QUOR_RENDER_CONTAINER_QUORTRANSFORM_H
#define QUOR_RENDER_CONTAINER_QUORTRANSFORM_H

#include <cstdint>

namespace quor {

// x, y, width, height; width and height may be negative (the box extends left or up).
struct Rectangle {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    Rectangle() {}
    Rectangle(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
};

struct PointF {
    float x = 0;
    float y = 0;
};

class QuorTransform {
public:
    enum Kind { kIdentity = 0, kScale = 1, kTranslate = 2, kAffine = 3, kPerspective = 4 };

    // A homogeneous vector.
    struct Vector {
        double x = 0;
        double y = 0;
        double w = 1;
    };

    QuorTransform() {}

    static QuorTransform makeScale(double sx, double sy);
    static QuorTransform makeTranslate(double tx, double ty);
    // All nine coefficients row by row, classified.
    static QuorTransform fromCoefficients(const double m[9]);
    // The process-wide identity.
    static const QuorTransform &identity();

    // The kind of the coefficients; linear and translation parts within 1e-4, the
    // perspective column exactly.
    int32_t classify() const;
    static int32_t classify(const QuorTransform &t) { return t.classify(); }

    // out = b . a: maps by b first, then by a. out may alias a or b.
    static void multiply(const QuorTransform &a, const QuorTransform &b, QuorTransform &out);
    // this = multiply(this, other).
    void concat(const QuorTransform &other);
    // The inverse into out; a singular or perspective transform gives all zeros, kind 4.
    void inverted(QuorTransform &out) const;
    // Both corners mapped without perspective division; a mirror gives a negative extent.
    Rectangle mapRect(const Rectangle &rect) const;
    static Rectangle mapRect(const QuorTransform &t, const Rectangle &rect) { return t.mapRect(rect); }
    // (x, y, w) . M without a perspective divide; unchanged for the identity kind.
    Vector mapVector(const Vector &v) const;

    void setTranslateX(double x);
    void setTranslateY(double y);

    double m00 = 1, m01 = 0, m02 = 0;
    double m10 = 0, m11 = 1, m12 = 0;
    double m20 = 0, m21 = 0, m22 = 1;
    int32_t kind = kIdentity;
};

}  // namespace quor

#endif
