/*
 * Builds, combines, inverts and applies the transforms. The factories and setters classify the
 * coefficients, and the kind then decides which shortcut the other methods take, so code that
 * writes a coefficient directly must also renew the kind. Coefficients are doubles, but mapRect
 * and one branch of the inverse round to float on purpose, so their results depend on where the
 * rounding happens. Failure to invert is reported through the all-zero result, not through a
 * return value.
 */
#include "render/container/QuorTransform.h"

#include <cmath>

namespace quor {

namespace {

const double kTolerance = 1e-4;
// Below this a determinant counts as zero: the inverse would overflow or lose every digit.
const double kSingular = 1e-12;

bool near(double v, double t) { return std::fabs(v - t) < kTolerance; }  // NaN is never near

float f(double v) { return static_cast<float>(v); }

// out = b . a over all nine coefficients.
void fullProduct(const QuorTransform &a, const QuorTransform &b, QuorTransform &out)
{
    const double A[9] = {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22};
    const double B[9] = {b.m00, b.m01, b.m02, b.m10, b.m11, b.m12, b.m20, b.m21, b.m22};
    double R[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            R[r * 3 + c] = B[r * 3] * A[c] + B[r * 3 + 1] * A[3 + c] + B[r * 3 + 2] * A[6 + c];
    out.m00 = R[0], out.m01 = R[1], out.m02 = R[2];
    out.m10 = R[3], out.m11 = R[4], out.m12 = R[5];
    out.m20 = R[6], out.m21 = R[7], out.m22 = R[8];
}

bool finite(const QuorTransform &t)
{
    return std::isfinite(t.m00) && std::isfinite(t.m01) && std::isfinite(t.m10) && std::isfinite(t.m11) &&
           std::isfinite(t.m20) && std::isfinite(t.m21);
}

void setZero(QuorTransform &out)
{
    // With m22 = 0 this is no identity in any coefficient. The perspective kind keeps multiply off
    // its scale and translate shortcuts and makes a second inversion give zeros again.
    out.m00 = out.m01 = out.m02 = out.m10 = out.m11 = out.m12 = out.m20 = out.m21 = out.m22 = 0;
    out.kind = QuorTransform::kPerspective;
}

}  // namespace

QuorTransform QuorTransform::makeScale(double sx, double sy)
{
    QuorTransform t;
    t.m00 = sx;
    t.m11 = sy;
    t.kind = t.classify();
    return t;
}

QuorTransform QuorTransform::makeTranslate(double tx, double ty)
{
    QuorTransform t;
    t.m20 = tx;
    t.m21 = ty;
    t.kind = t.classify();
    return t;
}

QuorTransform QuorTransform::fromCoefficients(const double m[9])
{
    QuorTransform t;
    t.m00 = m[0], t.m01 = m[1], t.m02 = m[2];
    t.m10 = m[3], t.m11 = m[4], t.m12 = m[5];
    t.m20 = m[6], t.m21 = m[7], t.m22 = m[8];
    t.kind = t.classify();
    return t;
}

const QuorTransform &QuorTransform::identity()
{
    static const QuorTransform instance;
    return instance;
}

int32_t QuorTransform::classify() const
{
    // Written as negated equalities so that a NaN in the column also counts as perspective.
    if (!(m02 == 0) || !(m12 == 0) || !(m22 == 1)) return kPerspective;
    bool noShear = near(m10, 0) && near(m01, 0);
    bool scaled = !(noShear && near(m00, 1) && near(m11, 1));
    bool translated = !(near(m20, 0) && near(m21, 0));
    if (!scaled) return translated ? kTranslate : kIdentity;
    if (translated) return kAffine;
    return noShear ? kScale : kAffine;
}

void QuorTransform::multiply(const QuorTransform &a, const QuorTransform &b, QuorTransform &out)
{
    // An identity kind may hide differences below 1e-4; they are dropped here and do not reach the
    // product.
    if (a.kind == kIdentity) {
        out = b;
        return;
    }
    if (b.kind == kIdentity) {
        out = a;
        return;
    }
    if (a.kind == kScale && b.kind == kScale) {
        // Both products are taken before out is reset, since out may be a or b. The kind is set
        // without classifying: scales 2 and 0.5 give 1 but stay kScale.
        double s00 = a.m00 * b.m00, s11 = a.m11 * b.m11;
        out = QuorTransform();
        out.m00 = s00;
        out.m11 = s11;
        out.kind = kScale;
        return;
    }
    if (a.kind == kTranslate && b.kind == kTranslate) {
        double t20 = a.m20 + b.m20, t21 = a.m21 + b.m21;
        out = QuorTransform();
        out.m20 = t20;
        out.m21 = t21;
        out.kind = kTranslate;
        return;
    }
    // Built in a local because out may alias an input. The order matters: with a translating by 10
    // and b scaling by 2, x = 3 maps to 16; with the roles swapped it maps to 26.
    QuorTransform r;
    if (a.kind == kPerspective || b.kind == kPerspective) {
        fullProduct(a, b, r);
        r.kind = kPerspective;
    } else {
        // Both affine: the linear parts multiply, b's translation goes through a.
        r.m00 = b.m00 * a.m00 + b.m01 * a.m10;
        r.m01 = b.m00 * a.m01 + b.m01 * a.m11;
        r.m10 = b.m10 * a.m00 + b.m11 * a.m10;
        r.m11 = b.m10 * a.m01 + b.m11 * a.m11;
        r.m20 = b.m20 * a.m00 + b.m21 * a.m10 + a.m20;
        r.m21 = b.m20 * a.m01 + b.m21 * a.m11 + a.m21;
        r.kind = kAffine;
    }
    out = r;
}

void QuorTransform::concat(const QuorTransform &other) { multiply(*this, other, *this); }

void QuorTransform::inverted(QuorTransform &out) const
{
    if (kind == kPerspective || (near(m00, 0) && near(m01, 0)) || (near(m10, 0) && near(m11, 0))) {
        setZero(out);
        return;
    }
    if (kind == kIdentity) {
        out = *this;
        return;
    }
    if (!finite(*this)) {
        setZero(out);
        return;
    }
    double det = m00 * m11 - m01 * m10;
    if (!(std::fabs(det) >= kSingular)) {  // also NaN
        setZero(out);
        return;
    }
    QuorTransform r;
    r.m00 = r.m11 = 0;  // every case writes what it needs
    if (kind == kScale) {
        // For this kind the shear is within 1e-4 of zero, so the row test above has already turned
        // away an m00 or m11 that close to zero.
        r.m00 = 1 / m00;
        r.m11 = 1 / m11;
    } else if (m10 == 0 && m01 == 0) {
        r.m00 = 1 / m00;
        r.m11 = 1 / m11;
        r.m20 = -m20 / m00;
        r.m21 = -m21 / m11;
    } else if (m11 != 0) {
        // Elimination through m11, with the intermediate values kept in single precision.
        float k = f(m10 / m11);
        double pivot = m00 - k * m01;
        // The pivot times m11 is the determinant again, now computed from the rounded k, so it is
        // held to the same limit.
        if (std::fabs(pivot) * std::fabs(m11) < kSingular) {
            // Rounding k left no pivot: the adjugate below is exact enough.
            goto adjugate;
        }
        {
            // Example: rows (2, 1) and (1, 1) with translation (3, 4) give k = 1 and pivot 1, so p
            // = o = 1 and the inverse rows are (1, -1) and (-1, 2). Then q = 1, and the
            // translation becomes (1, -5).
            float p = f(1 / pivot);
            float o = f(p * m01);
            r.m00 = p;
            r.m01 = -o / m11;
            r.m10 = -k * p;
            r.m11 = (o * k + 1) / m11;
            float q = f(k * m21 - m20);
            r.m20 = q * p;
            r.m21 = (-m21 - q * o) / m11;
        }
    } else if (m00 != 0) {
        // The elimination would divide by m11 = 0.
        goto adjugate;
    } else {
        // m00 = m11 = 0: a quarter turn or a mirror.
        r.m01 = 1 / m10;
        // The axes change places, so each translation is divided by the other axis's coefficient.
        // The diagonal stays at the zeros set above.
        r.m10 = 1 / m01;
        r.m20 = -m21 / m01;
        r.m21 = -m20 / m10;
    }
    if (!finite(r)) {  // the inverse overflows
        setZero(out);
        return;
    }
    r.kind = r.classify();
    out = r;
    return;

// Reached only by goto. It divides by the determinant alone, so a zero on the diagonal does no
// harm: rows (1, 1) and (1, 0) have determinant -1 and give (0, 1) and (1, -1).
adjugate:
    r.m00 = m11 / det;
    r.m01 = -m01 / det;
    r.m10 = -m10 / det;
    r.m11 = m00 / det;
    r.m20 = (m10 * m21 - m11 * m20) / det;
    r.m21 = (m01 * m20 - m00 * m21) / det;
    if (!finite(r)) {
        setZero(out);
        return;
    }
    r.kind = r.classify();
    out = r;
}

// Maps two opposite corners, not all four, so under a rotation the result is not a bounding box. A
// quarter turn with m01 = 1 and m10 = -1 takes 0, 0, 10, 20 to a box of width -20 and height 10.
Rectangle QuorTransform::mapRect(const Rectangle &rect) const
{
    float ax = f(static_cast<double>(rect.x));
    float ay = f(static_cast<double>(rect.y));
    float bx = f(static_cast<double>(rect.x) + rect.width);
    float by = f(static_cast<double>(rect.y) + rect.height);
    if (kind != kIdentity) {
        double x0 = ax, y0 = ay, x1 = bx, y1 = by;
        ax = f(m00 * x0 + m10 * y0 + m20);
        ay = f(m01 * x0 + m11 * y0 + m21);
        bx = f(m00 * x1 + m10 * y1 + m20);
        by = f(m01 * x1 + m11 * y1 + m21);
    }
    return Rectangle(ax, ay, f(static_cast<double>(bx) - ax), f(static_cast<double>(by) - ay));
}

QuorTransform::Vector QuorTransform::mapVector(const Vector &v) const
{
    if (kind == kIdentity) return v;
    Vector out;
    // With w = 0 the translation drops out, so a difference between two points maps by the linear
    // part alone.
    out.x = v.x * m00 + v.y * m10 + v.w * m20;
    out.y = v.x * m01 + v.y * m11 + v.w * m21;
    out.w = v.x * m02 + v.y * m12 + v.w * m22;
    return out;
}

void QuorTransform::setTranslateX(double x)
{
    m20 = x;
    // Without this an identity would keep its kind, and mapRect would ignore the new translation.
    kind = classify();
}

void QuorTransform::setTranslateY(double y)
{
    m21 = y;
    kind = classify();
}

}  // namespace quor
