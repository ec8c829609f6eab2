/*
 * Implements a 3x3 float matrix for row vectors that carries a kind tag along with its elements.
 * The tag lets multiply, inverted and mapVector take shortcuts, so elements and kind have to
 * agree: constructors and setters settle it through classify, while multiply derives it from its
 * operands. Products are formed in double and rounded to float when stored. A matrix that can't be
 * inverted is reported as an all-zero one rather than by an error.
 */
#include "graphics/Matrix2D.h"

#include <cmath>

namespace quor {

namespace {

const float kTolerance = 1e-4f;
// Below this the linear part has no usable inverse.
const double kSingular = 1e-8;

bool near(float v, float t) { return std::fabs(v - t) < kTolerance; }  // NaN is never near

float f(double v) { return static_cast<float>(v); }

Matrix2D zeroMatrix()
{
    Matrix2D z;
    for (float &e : z.m) e = 0;
    // Same kind classify would give, as m[8] is not 1; multiply therefore takes the general path
    // with it.
    z.kind = Matrix2D::kPerspective;
    return z;
}

}  // namespace

Matrix2D::Matrix2D(float c0, float c1, float c2, float c3, float c4, float c5, float c6, float c7, float c8)
{
    m[0] = c0, m[3] = c1, m[6] = c2;
    m[1] = c3, m[4] = c4, m[7] = c5;
    m[2] = c6, m[5] = c7, m[8] = c8;
    kind = classify();
}

Matrix2D::Matrix2D(float a0, float a1, float a3, float a4)
{
    m[0] = a0, m[1] = a1, m[3] = a3, m[4] = a4;
    kind = classify();
}

Matrix2D::Matrix2D(const QuorTransform &t)
{
    const double source[9] = {t.m00, t.m01, t.m02, t.m10, t.m11, t.m12, t.m20, t.m21, t.m22};
    for (int i = 0; i < 9; ++i) m[i] = f(source[i]);
    // Taken over without classify, so the tag is only as accurate as the one in t.
    kind = t.kind;
}

QuorTransform Matrix2D::toTransform() const
{
    QuorTransform t;
    t.m00 = m[0], t.m01 = m[1], t.m02 = m[2];
    t.m10 = m[3], t.m11 = m[4], t.m12 = m[5];
    t.m20 = m[6], t.m21 = m[7], t.m22 = m[8];
    t.kind = kind;
    return t;
}

Matrix2D Matrix2D::makeTranslate(float tx, float ty)
{
    Matrix2D t;
    t.m[6] = tx;
    t.m[7] = ty;
    t.kind = kTranslate;
    return t;
}

Matrix2D Matrix2D::makeScale(float sx, float sy) { return Matrix2D(sx, 0, 0, sy); }

// The setters keep kind in step with the elements; writing through the references scaleY,
// translateX and translateY doesn't.
void Matrix2D::setScaleX(float v)
{
    m[0] = v;
    kind = classify();
}

void Matrix2D::setScaleY(float v)
{
    m[4] = v;
    kind = classify();
}

void Matrix2D::setTranslateX(float v)
{
    m[6] = v;
    kind = classify();
}

void Matrix2D::setTranslateY(float v)
{
    m[7] = v;
    kind = classify();
}

int32_t Matrix2D::classify() const
{
    // The perspective column is compared exactly, the other elements within the tolerance. A
    // translation of 0.00005 still counts as identity, and multiply and mapVector then ignore it.
    if (m[2] != 0 || m[5] != 0 || m[8] != 1) return kPerspective;
    const bool offDiagonalZero = near(m[3], 0) && near(m[1], 0);
    const bool linearIsIdentity = offDiagonalZero && near(m[0], 1) && near(m[4], 1);
    const bool translated = !(near(m[6], 0) && near(m[7], 0));
    if (linearIsIdentity) return translated ? kTranslate : kIdentity;
    // A scale together with a translation has no kind of its own and is affine.
    if (translated) return kAffine;
    return offDiagonalZero ? kScale : kAffine;
}

Matrix2D Matrix2D::multiply(const Matrix2D &a, const Matrix2D &b)
{
    if (a.kind == kIdentity) return b;
    if (b.kind == kIdentity) return a;
    Matrix2D r;
    if (a.kind == kScale && b.kind == kScale) {
        r.m[0] = f(double(a.m[0]) * b.m[0]);
        r.m[4] = f(double(a.m[4]) * b.m[4]);
        r.kind = kScale;
    } else if (a.kind == kTranslate && b.kind == kTranslate) {
        r.m[6] = f(double(a.m[6]) + b.m[6]);
        r.m[7] = f(double(a.m[7]) + b.m[7]);
        r.kind = kTranslate;
    } else if (a.kind == kScale && b.kind == kTranslate) {
        r.m[0] = a.m[0];
        r.m[4] = a.m[4];
        // The translation in b comes first and is scaled by a: scales 2 and 3 after a move by 5
        // and 7 move by 10 and 21.
        r.m[6] = f(double(b.m[6]) * a.m[0]);
        r.m[7] = f(double(b.m[7]) * a.m[4]);
        r.kind = kAffine;
    } else if (a.kind == kTranslate && b.kind == kScale) {
        r.m[0] = b.m[0], r.m[1] = b.m[1], r.m[3] = b.m[3], r.m[4] = b.m[4];
        r.m[6] = a.m[6], r.m[7] = a.m[7];
        r.kind = kAffine;
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i * 3 + j] = f(double(b.m[i * 3]) * a.m[j] + double(b.m[i * 3 + 1]) * a.m[3 + j] +
                                   double(b.m[i * 3 + 2]) * a.m[6 + j]);
        if (a.kind == kPerspective || b.kind == kPerspective) {
            r.kind = kPerspective;
        } else {
            // Sets the last column exactly, so that classify's exact test doesn't see perspective
            // in rounding errors.
            r.m[2] = 0, r.m[5] = 0, r.m[8] = 1;
            r.kind = kAffine;
        }
    }
    return r;
}

// multiply returns a new value, so passing this matrix itself as other works.
void Matrix2D::preConcat(const Matrix2D &other) { *this = multiply(*this, other); }

Matrix2D Matrix2D::inverted() const
{
    if (kind == kPerspective || (near(m[0], 0) && near(m[1], 0)) || (near(m[3], 0) && near(m[4], 0)))
        return zeroMatrix();
    const double det = double(m[0]) * m[4] - double(m[1]) * m[3];
    // Written as a negated comparison so that a NaN determinant is rejected as well.
    if (!(std::fabs(det) >= kSingular)) return zeroMatrix();
    if (kind == kIdentity) return *this;

    Matrix2D r;
    if (kind == kScale) {
        r.m[0] = f(1.0 / m[0]);
        r.m[4] = f(1.0 / m[4]);
        r.kind = r.classify();
        return r;
    }
    if (near(m[3], 0) && near(m[1], 0)) {
        r.m[0] = f(1.0 / m[0]);
        r.m[4] = f(1.0 / m[4]);
        r.m[6] = f(-double(m[6]) / m[0]);
        r.m[7] = f(-double(m[7]) / m[4]);
    } else if (near(m[0], 0) && near(m[4], 0)) {
        // Quarter turns: x and y change places, so each offset is divided by the other axis's
        // factor. With m1 = 1, m3 = -1 and offsets 10 and 20, the inverse has offsets -20 and 10.
        r.m[0] = 0, r.m[4] = 0;
        r.m[1] = f(1.0 / m[3]);
        r.m[3] = f(1.0 / m[1]);
        r.m[6] = f(-double(m[7]) / m[1]);
        r.m[7] = f(-double(m[6]) / m[3]);
    } else {
        // Eliminates m[3] with m[4] as pivot; denominator equals det / m[4]. For rows (2, 1) and
        // (4, 4), w is 1, D is 1 and the inverse rows are (1, -0.25) and (-1, 0.5).
        const float w = near(m[4], 0) ? 0 : f(double(m[3]) / m[4]);
        const float denominator = f(double(m[0]) - double(w) * m[1]);
        if (near(m[4], 0) || !std::isfinite(w) || denominator == 0) {
            // The branch would divide by (nearly) 0: the adjugate over the determinant.
            r.m[0] = f(m[4] / det);
            r.m[1] = f(-m[1] / det);
            r.m[3] = f(-m[3] / det);
            r.m[4] = f(m[0] / det);
            r.m[6] = f(-(double(m[6]) * r.m[0] + double(m[7]) * r.m[3]));
            r.m[7] = f(-(double(m[6]) * r.m[1] + double(m[7]) * r.m[4]));
        } else {
            const float D = f(1.0 / denominator);
            const float H = f(double(m[1]) * D);
            const float J = f(double(w) * m[7] - m[6]);
            r.m[0] = D;
            r.m[1] = f(-double(H) / m[4]);
            r.m[3] = f(-double(w) * D);
            r.m[4] = f((double(w) * H + 1.0) / m[4]);
            r.m[6] = f(double(D) * J);
            r.m[7] = f((-double(m[7]) - double(H) * J) / m[4]);
        }
    }
    r.m[2] = 0, r.m[5] = 0, r.m[8] = 1;
    r.kind = r.classify();
    return r;
}

Matrix2D::Vector Matrix2D::mapVector(const Vector &v) const
{
    if (kind == kIdentity) return v;
    Vector out;
    // With w = 0 the translation drops out, so a direction is only turned and scaled.
    out.x = f(double(v.x) * m[0] + double(v.y) * m[3] + double(v.w) * m[6]);
    out.y = f(double(v.x) * m[1] + double(v.y) * m[4] + double(v.w) * m[7]);
    out.w = f(double(v.x) * m[2] + double(v.y) * m[5] + double(v.w) * m[8]);
    return out;
}

Matrix2D::Vector Matrix2D::mapVector(float x, float y, float w) const
{
    Vector v;
    v.x = x, v.y = y, v.w = w;
    return mapVector(v);
}

}  // namespace quor
