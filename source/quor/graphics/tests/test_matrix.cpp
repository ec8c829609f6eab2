// The GPU matrix: classification, products by kind, inverses (singular ones included) and
// vector mapping, and its conversion to and from QuorTransform.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Matrix2D.h"

namespace {

using quor::Matrix2D;

// Row by row.
Matrix2D rows(float m0, float m1, float m3, float m4, float m6 = 0, float m7 = 0)
{
    // The constructor takes m0, m3, m6 first, so the arguments are reordered here. Callers give
    // the elements in the order of the array, with the translation m6, m7 last.
    return Matrix2D(m0, m3, m6, m1, m4, m7, 0, 0, 1);
}

// Taking a reference to an array of nine makes the compiler refuse an array of another length.
void expectElements(const Matrix2D &m, const float (&expected)[9], const char *what)
{
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-5) << what << " m" << i;
}

// Kind 1 stands for scale, 2 for translation, 3 for both and 4 for perspective. A shear has no
// kind of its own and gets 3 even without a translation, so 3 does not promise a diagonal matrix.
TEST(Matrix2D, ClassifiesByTheElements)
{
    struct Case {
        const char *what;
        Matrix2D matrix;
        int32_t kind;
    };
    const Matrix2D perspective(1, 0, 0, 0, 1, 0, 0, 0, 2);
    // Differences of 0.00005 are taken as none, those of 0.0002 below are not.
    Matrix2D nearIdentity = rows(1.00005f, 0.00005f, -0.00005f, 0.99995f, 0.00005f, -0.00005f);
    Matrix2D offIdentity = rows(1.0002f, 0, 0, 1);
    Matrix2D offTranslation = rows(1, 0, 0, 1, 0.0002f, 0);
    const Case cases[] = {
        {"identity", Matrix2D(), 0},
        {"scale 2", rows(2, 0, 0, 2), 1},
        {"translate (5, 0)", rows(1, 0, 0, 1, 5, 0), 2},
        {"scale and translate", rows(2, 0, 0, 2, 5, 0), 3},
        {"shear 0.5", rows(1, 0.5f, 0, 1), 3},
        {"m8 = 2", perspective, 4},
        {"5e-5 off the identity", nearIdentity, 0},
        {"2e-4 off in scale", offIdentity, 1},
        {"2e-4 off in translation", offTranslation, 2},
        {"makeTranslate (0, 0)", Matrix2D::makeTranslate(0, 0), 2},
    };
    for (const Case &c : cases) EXPECT_EQ(c.matrix.kind, c.kind) << c.what;
    // makeTranslate keeps its kind although its elements are the identity.
    EXPECT_EQ(Matrix2D::makeTranslate(0, 0).classify(), 0);
}

TEST(Matrix2D, ConstructorTakesColumnsAndSettersReclassify)
{
    // The first three arguments land in m0, m3 and m6, so the 7 is the x translation.
    Matrix2D m(2, 0.5f, 7, 0, 3, 9, 0, 0, 1);
    const float expected[9] = {2, 0, 0, 0.5f, 3, 0, 7, 9, 1};
    expectElements(m, expected, "columns");
    EXPECT_EQ(m.kind, 3);

    Matrix2D s;
    s.setScaleX(2);
    EXPECT_EQ(s.kind, 1);
    s.setTranslateY(4);
    EXPECT_EQ(s.kind, 3);
    s.setScaleX(1);
    EXPECT_EQ(s.kind, 2);
    s.translateY() = 0;  // read access only: the kind stays until the next setter
    EXPECT_EQ(s.kind, 2);
    // The scale is already 1, so this call changes no element. Its reclassification picks up the 0
    // written through translateY before, and the kind drops from 2 to 0.
    s.setScaleY(1);
    EXPECT_EQ(s.kind, 0);
}

TEST(Matrix2D, ProductsTakeTheirKindFromTheOperands)
{
    // The translation passes through the scale: 3 * 2 = 6 and 4 * 2 = 8. The kinds 1 and 2 combine
    // to 3.
    const Matrix2D scaleThenTranslate = Matrix2D::multiply(Matrix2D::makeScale(2, 2), Matrix2D::makeTranslate(3, 4));
    EXPECT_FLOAT_EQ(scaleThenTranslate.m[6], 6);
    EXPECT_FLOAT_EQ(scaleThenTranslate.m[7], 8);
    EXPECT_FLOAT_EQ(scaleThenTranslate.m[0], 2);
    EXPECT_EQ(scaleThenTranslate.kind, 3);

    const Matrix2D cancelled = Matrix2D::multiply(Matrix2D::makeScale(2, 2), Matrix2D::makeScale(0.5f, 0.5f));
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectElements(cancelled, identity, "scale 2 . scale 0.5");
    // The product equals the identity but keeps kind 1, because the elements are not examined
    // again. Code that relies on kind 0 will not recognise such a matrix.
    EXPECT_EQ(cancelled.kind, 1);

    const Matrix2D translated = Matrix2D::multiply(Matrix2D::makeTranslate(1, 2), Matrix2D::makeTranslate(3, 4));
    EXPECT_FLOAT_EQ(translated.m[6], 4);
    EXPECT_FLOAT_EQ(translated.m[7], 6);
    EXPECT_EQ(translated.kind, 2);

    // Translate (3, 4), then scale 2: the translation is not scaled.
    const Matrix2D translateThenScale = Matrix2D::multiply(Matrix2D::makeTranslate(3, 4), Matrix2D::makeScale(2, 2));
    EXPECT_FLOAT_EQ(translateThenScale.m[6], 3);
    EXPECT_FLOAT_EQ(translateThenScale.m[0], 2);
    EXPECT_EQ(translateThenScale.kind, 3);

    // The general product maps by the second operand first.
    const Matrix2D shear = rows(1, 0, 0.5f, 1);
    // The shear takes (2, 4) to (2 + 0.5 * 4, 4) = (4, 4), and the translation then moves it to
    // (14, 4).
    const Matrix2D general = Matrix2D::multiply(Matrix2D::makeTranslate(10, 0), shear);
    const Matrix2D::Vector p = general.mapVector(2, 4);
    EXPECT_FLOAT_EQ(p.x, 2 + 0.5f * 4 + 10);
    EXPECT_FLOAT_EQ(p.y, 4);
    EXPECT_EQ(general.kind, 3);

    Matrix2D perspective;
    perspective.m[5] = 0.25f;
    // Writing to the array directly leaves the kind as it was, so it has to be refreshed by hand
    // before the product reads it.
    perspective.kind = perspective.classify();
    EXPECT_EQ(Matrix2D::multiply(perspective, shear).kind, 4);

    Matrix2D receiver = Matrix2D::makeScale(2, 2);
    // The argument becomes the right-hand operand, which gives the same 3 * 2 = 6 as the first
    // product above.
    receiver.preConcat(Matrix2D::makeTranslate(3, 4));
    EXPECT_FLOAT_EQ(receiver.m[6], 6);

    // An identity on either side hands back the other operand, elements and kind alike.
    EXPECT_EQ(Matrix2D::multiply(Matrix2D(), shear).m[3], 0.5f);
    EXPECT_EQ(Matrix2D::multiply(shear, Matrix2D()).kind, 3);
}

TEST(Matrix2D, InversesUndoTheMatrix)
{
    // The matrix maps (x, y) to (10 - y, x + 20). Solving for x and y gives (y - 20, 10 - x), from
    // which the elements below are read.
    const Matrix2D quarterTurn = rows(0, 1, -1, 0, 10, 20);
    const Matrix2D inverse = quarterTurn.inverted();
    EXPECT_FLOAT_EQ(inverse.m[1], -1);
    EXPECT_FLOAT_EQ(inverse.m[3], 1);
    EXPECT_FLOAT_EQ(inverse.m[6], -20);
    EXPECT_FLOAT_EQ(inverse.m[7], 10);
    EXPECT_EQ(inverse.m[0], 0);

    const Matrix2D cases[] = {
        rows(2, 0, 0, 4),                // scale
        rows(1, 0, 0, 1, 5, -3),         // translate
        rows(2, 0, 0, 0.5f, 7, 9),       // diagonal with translation
        rows(0, 2, -3, 0, 1, 1),         // anti-diagonal
        rows(2, 0.5f, 0.25f, 3, 4, -6),  // general
        rows(1, 1, 1, 0, 2, 3),          // general with m4 = 0
        rows(0.0001f, 1, 1, 0.00001f),   // nearly anti-diagonal
    };
    for (const Matrix2D &m : cases) {
        // Mapping a point through the product tests the inverse by its effect, so small rounding
        // differences in single elements do not matter.
        const Matrix2D back = Matrix2D::multiply(m, m.inverted());
        const Matrix2D::Vector p = back.mapVector(3, -7);
        EXPECT_NEAR(p.x, 3, 1e-3) << m.m[0] << " " << m.m[1] << " " << m.m[3] << " " << m.m[4];
        EXPECT_NEAR(p.y, -7, 1e-3) << m.m[0] << " " << m.m[1] << " " << m.m[3] << " " << m.m[4];
        for (float e : m.inverted().m) EXPECT_TRUE(std::isfinite(e));
    }
    EXPECT_EQ(rows(2, 0, 0, 4).inverted().kind, 1);
    EXPECT_EQ(Matrix2D().inverted().kind, 0);
}

// A matrix that cannot be inverted gives nine zeros with kind 4, which callers can tell apart from
// a real inverse.
TEST(Matrix2D, MatricesWithoutAnInverseGiveTheZeroMatrix)
{
    Matrix2D perspective;
    perspective.m[2] = 0.5f;
    perspective.kind = perspective.classify();
    Matrix2D notANumber = rows(1, 0, 0, 1);
    notANumber.m[0] = std::nanf("");
    // The kind is set by hand here, so the inverse meets the NaN in a matrix marked as scale and
    // translation.
    notANumber.kind = 3;
    const Matrix2D cases[] = {
        rows(0, 0.00005f, 0, 1),     // negligible first row
        rows(1, 0, 0.00005f, 0),     // negligible second row
        rows(1, 2, 2, 4, 5, 6),      // singular: rows in proportion
        rows(0.001f, 0, 0, 0.000001f * 5000),  // determinant 5e-6: kept
        rows(1, 1, 1, 1.000000001f), // singular in single precision
        perspective,
        notANumber,
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Matrix2D inverse = cases[i].inverted();
        // Row 3 is the one matrix that does have an inverse: a diagonal of 0.001 and 0.005. The
        // test finds it by position, so a row added before it means changing this index.
        if (i == 3) {
            EXPECT_EQ(inverse.kind, 1);
            continue;
        }
        EXPECT_EQ(inverse.kind, 4) << i;
        // A NaN is not equal to 0 either, so this also shows that none leaks out.
        for (float e : inverse.m) EXPECT_EQ(e, 0) << i;
    }
    // This diagonal is smaller still, with a determinant of about 5e-9, and is treated as
    // singular.
    EXPECT_EQ(rows(0.0001f, 0, 0, 0.00005f).inverted().kind, 4);
}

TEST(Matrix2D, MapsVectorsWithoutAPerspectiveDivide)
{
    // The translation is multiplied by w, so w = 1 gives 3 + 5 = 8 and 4 + 6 = 10.
    const Matrix2D::Vector p = Matrix2D::makeTranslate(5, 6).mapVector(3, 4, 1);
    EXPECT_FLOAT_EQ(p.x, 8);
    EXPECT_FLOAT_EQ(p.y, 10);
    EXPECT_FLOAT_EQ(p.w, 1);

    const Matrix2D::Vector same = Matrix2D().mapVector(3, 4, 2.5f);
    EXPECT_EQ(same.x, 3);
    EXPECT_EQ(same.y, 4);
    EXPECT_EQ(same.w, 2.5f);

    // A size (w = 0) is not translated.
    const Matrix2D::Vector size = Matrix2D::makeTranslate(5, 6).mapVector(3, 4, 0);
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 4);

    Matrix2D perspective;
    perspective.m[5] = 0.5f;
    perspective.kind = perspective.classify();
    // w becomes 0.5 * 4 + 1 = 3 and is returned as it is; dividing by it is left to the caller.
    EXPECT_FLOAT_EQ(perspective.mapVector(0, 4, 1).w, 3);
}

// Both vector types map alike and convert component by component: to doubles exactly,
// back to floats rounded; (0, 0, 1) by default.
TEST(Matrix2D, VectorsConvertToAndFromTheTransformsVector)
{
    const Matrix2D::Vector none;
    const quor::QuorTransform::Vector wide = none.toTransformVector();
    EXPECT_EQ(wide.x, 0);
    EXPECT_EQ(wide.y, 0);
    EXPECT_EQ(wide.w, 1);

    const Matrix2D::Vector v(0.1f, -3.5f, 2);
    const quor::QuorTransform::Vector d = v.toTransformVector();
    // Widening keeps the rounded float value, which is not the double 0.1.
    EXPECT_EQ(d.x, double(0.1f));
    EXPECT_EQ(d.y, -3.5);
    EXPECT_EQ(d.w, 2);
    quor::QuorTransform::Vector precise;
    precise.x = 0.1, precise.y = 1.0 / 3, precise.w = -0.0;
    const Matrix2D::Vector narrowed(precise);
    EXPECT_EQ(narrowed.x, 0.1f);
    EXPECT_EQ(narrowed.y, float(1.0 / 3));
    // Negative zero compares equal to 0, so the sign is not checked here.
    EXPECT_EQ(narrowed.w, 0);

    const Matrix2D shear(2, 0.5f, 7, 0, 3, -2, 0, 0, 1);
    // By hand, x is 2 * 0.1 + 0.5 * -3.5 + 7 * 2 = 12.45 and y is 3 * -3.5 - 2 * 2 = -14.5. The
    // float and double paths may round differently, hence the comparison with tolerance.
    const Matrix2D::Vector byFloats = shear.mapVector(v);
    const Matrix2D::Vector byDoubles(shear.toTransform().mapVector(d));
    EXPECT_FLOAT_EQ(byFloats.x, byDoubles.x);
    EXPECT_FLOAT_EQ(byFloats.y, byDoubles.y);
    EXPECT_FLOAT_EQ(byFloats.w, byDoubles.w);
    quor::QuorTransform identity;
    const Matrix2D::Vector same(identity.mapVector(d));
    EXPECT_EQ(same.x, v.x);
    EXPECT_EQ(same.w, 2);
}

TEST(Matrix2D, ConvertsToAndFromTheTransformElementByElement)
{
    quor::QuorTransform t;
    // These values have exact binary forms, so the way to floats and back can be compared exactly.
    t.m00 = 2.25, t.m01 = 0.125, t.m10 = -1, t.m11 = 3, t.m20 = 10.5, t.m21 = -4;
    // Reclassifying would give 3 for this matrix, so finding 1 afterwards proves the copy.
    t.kind = 1;  // copied as it is, not reclassified
    const Matrix2D m(t);
    const float expected[9] = {2.25f, 0.125f, 0, -1, 3, 0, 10.5f, -4, 1};
    expectElements(m, expected, "from transform");
    EXPECT_EQ(m.kind, 1);

    const quor::QuorTransform back = m.toTransform();
    EXPECT_EQ(back.m00, 2.25);
    EXPECT_EQ(back.m01, 0.125);
    EXPECT_EQ(back.m10, -1);
    EXPECT_EQ(back.m21, -4);
    EXPECT_EQ(back.m22, 1);
    EXPECT_EQ(back.kind, 1);

    quor::QuorTransform precise;
    // 0.1 has no exact form, so the conversion must round it to the nearest float.
    precise.m20 = 0.1;
    EXPECT_EQ(Matrix2D(precise).m[6], 0.1f);
}

}  // namespace
