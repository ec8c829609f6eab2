// Transforms: classification, products against the full matrix, inversion and rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/container/QuorTransform.h"

using quor::QuorTransform;
using quor::Rectangle;

namespace {

// Takes the nine coefficients in row order, the same order coefficients() reads them back in, so
// the x and y offsets are the seventh and eighth values. The list must hold exactly nine values,
// because the copy into c is bounded only by the list's own length.
QuorTransform make(std::initializer_list<double> m)
{
    double c[9];
    std::copy(m.begin(), m.end(), c);
    return QuorTransform::fromCoefficients(c);
}

void coefficients(const QuorTransform &t, double out[9])
{
    const double c[9] = {t.m00, t.m01, t.m02, t.m10, t.m11, t.m12, t.m20, t.m21, t.m22};
    std::copy(c, c + 9, out);
}

TEST(TransformTest, ClassifyUsesAToleranceOnlyOutsideThePerspectiveColumn)
{
    EXPECT_EQ(make({1.00005, 0, 0, 0, 1, 0, 0, 0, 1}).kind, 0);
    // The same deviation of 0.00005 that is absorbed on m00 above counts here, because m22 belongs
    // to the perspective column and is compared exactly.
    EXPECT_EQ(make({1, 0, 0, 0, 1, 0, 0, 0, 1.00005}).kind, 4);
    EXPECT_EQ(make({2, 0, 0, 0, 3, 0, 0, 0, 1}).kind, 1);
    EXPECT_EQ(make({1, 0, 0, 0, 1, 0, 5, 0, 1}).kind, 2);
    EXPECT_EQ(make({2, 0, 0, 0, 1, 0, 5, 0, 1}).kind, 3);
    // One shear term is enough for kind 3, even with a unit diagonal and no offset.
    EXPECT_EQ(make({1, 0.5, 0, 0, 1, 0, 0, 0, 1}).kind, 3);
    // A NaN offset must count as an offset, so the comparison with zero may not be one that NaN
    // slips through as "close enough".
    EXPECT_EQ(make({1, 0, 0, 0, 1, 0, NAN, 0, 1}).kind, 2);
}

TEST(TransformTest, MultiplyMapsByTheSecondOperandFirst)
{
    QuorTransform out;
    // Points are row vectors, so the result is the second matrix times the first. The scale acts
    // first and the offset 10, 20 comes through unscaled.
    QuorTransform::multiply(QuorTransform::makeTranslate(10, 20), QuorTransform::makeScale(2, 3), out);
    EXPECT_EQ(out.m00, 2);
    EXPECT_EQ(out.m11, 3);
    EXPECT_EQ(out.m20, 10);
    EXPECT_EQ(out.m21, 20);
    EXPECT_EQ(out.kind, 3);
    QuorTransform::multiply(QuorTransform::makeScale(2, 3), QuorTransform::makeTranslate(10, 20), out);
    // With the operands swapped the offset is scaled too: 10 * 2 = 20 and 20 * 3 = 60.
    EXPECT_EQ(out.m20, 20);
    EXPECT_EQ(out.m21, 60);
    EXPECT_EQ(out.kind, 3);
    // In place.
    QuorTransform t = QuorTransform::makeTranslate(1, 1);
    // concat() puts its argument in the second place, so the scale acts first and m20 stays 1; the
    // other order would give 2.
    t.concat(QuorTransform::makeScale(2, 2));
    EXPECT_EQ(t.m20, 1);
    EXPECT_EQ(t.m00, 2);
}

QuorTransform randomOfKind(int kind, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> d(-5, 5);
    switch (kind) {
    case 0: return QuorTransform();
    case 1: return make({d(rng), 0, 0, 0, d(rng), 0, 0, 0, 1});
    case 2: return make({1, 0, 0, 0, 1, 0, d(rng), d(rng), 1});
    case 3: return make({d(rng), d(rng), 0, d(rng), d(rng), 0, d(rng), d(rng), 1});
    default: return make({d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng)});
    }
}

TEST(TransformTest, EveryPairOfKindsEqualsTheFullProduct)
{
    std::mt19937 rng(7);
    for (int ka = 0; ka <= 4; ++ka) {
        for (int kb = 0; kb <= 4; ++kb) {
            for (int round = 0; round < 20; ++round) {
                QuorTransform a = randomOfKind(ka, rng), b = randomOfKind(kb, rng), out;
                // A random draw could fall within the classification tolerance of a simpler kind.
                // These checks ensure that the pair tested is the one the loops name.
                ASSERT_EQ(a.kind, ka);
                ASSERT_EQ(b.kind, kb);
                QuorTransform::multiply(a, b, out);
                double A[9], B[9], R[9];
                coefficients(a, A);
                coefficients(b, B);
                coefficients(out, R);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) {
                        // Row r of B times column c of A, the plain product that the result must
                        // match whatever kinds a and b have.
                        double want = B[r * 3] * A[c] + B[r * 3 + 1] * A[3 + c] + B[r * 3 + 2] * A[6 + c];
                        EXPECT_NEAR(R[r * 3 + c], want, 1e-9) << ka << kb << " [" << r << c << "]";
                    }
            }
        }
    }
}

TEST(TransformTest, SingularAndQuarterTurnInverses)
{
    QuorTransform out;
    // The first row is zero, so the determinant is 0. The answer is the all-zero matrix, whose m22
    // of 0 makes it kind 4.
    make({0, 0, 0, 1, 1, 0, 3, 4, 1}).inverted(out);
    double R[9];
    coefficients(out, R);
    for (double v : R) EXPECT_EQ(v, 0);
    EXPECT_EQ(out.kind, 4);

    // The determinant is 0 * 0 - 1 * -1 = 1, so inverting swaps the signs of the two off-diagonal
    // terms.
    make({0, 1, 0, -1, 0, 0, 0, 0, 1}).inverted(out);
    EXPECT_NEAR(out.m01, -1, 1e-12);
    EXPECT_NEAR(out.m10, 1, 1e-12);
    EXPECT_NEAR(out.m00, 0, 1e-12);
    EXPECT_NEAR(out.m11, 0, 1e-12);
}

TEST(TransformTest, TinyDeterminantsGiveTheZeroMatrixNeverInfinities)
{
    // Rows parallel: the determinant vanishes though no row is zero.
    for (auto t : {make({1, 2, 0, 2, 4, 0, 5, 5, 1}), make({3, 1, 0, 6, 2 + 1e-14, 0, 1, 1, 1})}) {
        QuorTransform out;
        // The first determinant is exactly 1 * 4 - 2 * 2 = 0. The second is about 3e-14, so a test
        // for exact zero would let it pass and the inverse would get entries around 1e14.
        t.inverted(out);
        EXPECT_EQ(out.kind, 4);
        double R[9];
        coefficients(out, R);
        for (double v : R) EXPECT_EQ(v, 0);
    }
}

TEST(TransformTest, InvertibleMatricesTimesTheirInversesGiveTheIdentity)
{
    const std::vector<QuorTransform> table = {
        QuorTransform::makeScale(2, 4),
        QuorTransform::makeTranslate(-3, 9),
        make({2, 0, 0, 0, 0.5, 0, 7, -1, 1}),    // scale and translate
        make({1, 0, 0, 0.75, 1, 0, 3, 2, 1}),    // shear
        make({1, 0.3, 0, 0, 1, 0, 0, 4, 1}),     // the other shear
        make({-1, 0, 0, 0, 1, 0, 10, 0, 1}),     // mirror
        make({2, 3, 0, 1.5, 0, 0, 4, -6, 1}),    // m11 = 0 with m00 set
        make({0, 2, 0, 5, 0, 0, 1, 1, 1}),       // quarter turn with scale
        make({0.8660254, 0.5, 0, -0.5, 0.8660254, 0, 12, 30, 1}),  // rotation
    };
    for (const QuorTransform &t : table) {
        QuorTransform inverse, product;
        t.inverted(inverse);
        // The rows with a zero on the diagonal still have a determinant, such as 2 * 0 - 3 * 1.5 =
        // -4.5, so inversion may not depend on dividing by m00 or m11.
        QuorTransform::multiply(t, inverse, product);
        double R[9];
        coefficients(product, R);
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i) {
            ASSERT_TRUE(std::isfinite(R[i]));
            EXPECT_NEAR(R[i], I[i], 1e-4) << t.m00 << " " << t.m11 << " [" << i << "]";
        }
    }
}

TEST(TransformTest, MapRectKeepsAMirroredExtentNegative)
{
    // The rectangle is not normalized: it keeps its origin at 0 and runs to -10, rather than
    // becoming x = -10 with a width of 10.
    Rectangle r = QuorTransform::makeScale(-1, 1).mapRect(Rectangle(0, 0, 10, 10));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, -10);
    EXPECT_EQ(r.height, 10);
    // The origin takes scale and offset, 1 * 2 + 5 = 7 and 1 * 1 + 6 = 7, while the extent takes
    // the scale alone, 2 * 2 = 4.
    r = make({2, 0, 0, 0, 1, 0, 5, 6, 1}).mapRect(Rectangle(1, 1, 2, 3));
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.y, 7);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 3);
}

}  // namespace
