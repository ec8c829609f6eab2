/*
 * Checks the conversions from decQuad to unsigned 64-bit integers, to a coefficient with exponent,
 * and to double. Most tests are tables of decimal texts that parse turns into values, followed by
 * the expected result or error. They also hold the conversions to leaving the caller's context
 * status alone, and the integer ones to leaving outputs untouched on failure.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "ion_decimal.h"
#include "ion_errors.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Fails the test if the text cannot be held exactly, so a rounded input never hides behind a
// passing row. Subnormal is let through because texts such as 1E-6176 raise it without losing
// digits.
decQuad parse(const char *text) {
  decContext ctx = quad_context();
  decQuad d;
  decQuadFromString(&d, text, &ctx);
  EXPECT_EQ(ctx.status & ~DEC_Subnormal, 0u) << text;
  return d;
}

TEST(IonDecimal, ToUInt64) {
  // Fractions are cut off, so 12.7 gives 12. The sign is judged before that: -0.5 is refused
  // although it would truncate to zero, while -0.000 is a true zero and passes. With 34 nines,
  // E-15 leaves 19 integer digits, which fit, and E-14 leaves 20, which exceed the maximum.
  struct {
    const char *text;
    iERR err;
    uint64_t value;
  } rows[] = {
      {"0", IERR_OK, 0},
      {"-0.000", IERR_OK, 0},
      {"42", IERR_OK, 42},
      {"123000E-3", IERR_OK, 123},
      {"1.20E+1", IERR_OK, 12},
      {"12.7", IERR_OK, 12},
      {"1E-6176", IERR_OK, 0},
      {"1E+19", IERR_OK, 10000000000000000000ull},
      {"18446744073709551615", IERR_OK, UINT64_MAX},
      {"1.8446744073709551615E+19", IERR_OK, UINT64_MAX},
      {"9999999999999999999999999999999999E-15", IERR_OK, 9999999999999999999ull},
      {"18446744073709551616", IERR_NUMERIC_OVERFLOW, 0},
      {"1E+20", IERR_NUMERIC_OVERFLOW, 0},
      {"9999999999999999999999999999999999E-14", IERR_NUMERIC_OVERFLOW, 0},
      {"1E+6111", IERR_NUMERIC_OVERFLOW, 0},
      {"-1", IERR_INVALID_ARG, 0},
      {"-0.5", IERR_INVALID_ARG, 0},
      {"NaN", IERR_INVALID_ARG, 0},
      {"Infinity", IERR_INVALID_ARG, 0},
  };
  for (const auto &row : rows) {
    decContext ctx = quad_context();
    // Rounding up would turn 12.7 into 13, so this proves that the caller's mode is neither used
    // nor changed.
    decContextSetRounding(&ctx, DEC_ROUND_UP);
    decQuad d = parse(row.text);
    // An arbitrary marker that must survive when the conversion fails.
    uint64_t out = 77;
    EXPECT_EQ(ion_decimal_to_uint64(&d, &ctx, &out), row.err) << row.text;
    EXPECT_EQ(out, row.err == IERR_OK ? row.value : 77u) << row.text;
    EXPECT_EQ(ctx.status, 0u) << row.text;
    EXPECT_EQ(decContextGetRounding(&ctx), DEC_ROUND_UP) << row.text;
  }
  decContext ctx = quad_context();
  decQuad one = parse("1");
  uint64_t out;
  EXPECT_EQ(ion_decimal_to_uint64(nullptr, &ctx, &out), IERR_INVALID_ARG);
  EXPECT_EQ(ion_decimal_to_uint64(&one, &ctx, nullptr), IERR_INVALID_ARG);
}

TEST(IonDecimal, GetCoefficient) {
  // The coefficient is taken as written, without normalizing: 1.23E+5 is 123 with exponent 3, and
  // -0.00 keeps exponent -2 but loses its sign. The magnitude 9223372036854775808 fits only when
  // negative, as INT64_MIN.
  struct {
    const char *text;
    iERR err;
    int64_t coefficient;
    int32_t exponent;
  } rows[] = {
      {"0", IERR_OK, 0, 0},
      {"-0.00", IERR_OK, 0, -2},
      {"1.5", IERR_OK, 15, -1},
      {"-1.5", IERR_OK, -15, -1},
      {"1.23E+5", IERR_OK, 123, 3},
      {"0.000", IERR_OK, 0, -3},
      {"-7E-6176", IERR_OK, -7, -6176},
      {"9223372036854775807", IERR_OK, INT64_MAX, 0},
      {"-9223372036854775808", IERR_OK, INT64_MIN, 0},
      {"-9.223372036854775808E+30", IERR_OK, INT64_MIN, 12},
      {"9223372036854775808", IERR_NUMERIC_OVERFLOW, 0, 0},
      {"-9223372036854775809", IERR_NUMERIC_OVERFLOW, 0, 0},
      {"18446744073709551616", IERR_NUMERIC_OVERFLOW, 0, 0},
      {"1234567890123456789012345678901234E-10", IERR_NUMERIC_OVERFLOW, 0, 0},
      {"NaN", IERR_INVALID_ARG, 0, 0},
      {"-Infinity", IERR_INVALID_ARG, 0, 0},
  };
  for (const auto &row : rows) {
    decContext ctx = quad_context();
    decQuad d = parse(row.text);
    int64_t coef = 99;
    int32_t exp = 99;
    EXPECT_EQ(ion_decimal_get_coefficient(&d, &ctx, &coef, &exp), row.err) << row.text;
    if (row.err == IERR_OK) {
      EXPECT_EQ(coef, row.coefficient) << row.text;
      EXPECT_EQ(exp, row.exponent) << row.text;
    } else {
      // On failure neither output may be written, not even the exponent alone.
      EXPECT_EQ(coef, 99) << row.text;
      EXPECT_EQ(exp, 99) << row.text;
    }
    EXPECT_EQ(ctx.status, 0u) << row.text;
  }
  decContext ctx = quad_context();
  decQuad one = parse("1");
  int64_t coef;
  int32_t exp;
  EXPECT_EQ(ion_decimal_get_coefficient(nullptr, &ctx, &coef, &exp), IERR_INVALID_ARG);
  EXPECT_EQ(ion_decimal_get_coefficient(&one, &ctx, nullptr, &exp), IERR_INVALID_ARG);
  EXPECT_EQ(ion_decimal_get_coefficient(&one, &ctx, &coef, nullptr), IERR_INVALID_ARG);
}

TEST(IonDecimal, GetCoefficientRebuildsTheValue) {
  const char *texts[] = {"3.14159", "-2.5E+100", "1E-6176", "-922337203685477.5807", "0E+17"};
  for (const char *t : texts) {
    decContext ctx = quad_context();
    decQuad d = parse(t), back;
    int64_t coef;
    int32_t exp;
    ASSERT_EQ(ion_decimal_get_coefficient(&d, &ctx, &coef, &exp), IERR_OK) << t;
    // Negates in unsigned arithmetic, because negating INT64_MIN as a signed value would overflow.
    uint64_t mag = coef < 0 ? 0 - static_cast<uint64_t>(coef) : static_cast<uint64_t>(coef);
    decQuadFromCoefficient128(&back, exp, mag, coef < 0 ? DECFLOAT_Sign : 0, &ctx);
    char buf[DECQUAD_String];
    // Comparing text also checks the exponent: 0E+17 must not come back as 0. Negative zero is not
    // among the inputs, since an integer coefficient cannot carry its sign.
    EXPECT_STREQ(decQuadToString(&back, buf), t);
  }
}

TEST(IonDecimal, ToDoubleIsCorrectlyRounded) {
  const double minSub = std::numeric_limits<double>::denorm_min();
  // The row just above 2^53 + 1 uses the full 34 digits, with the deciding digit last. A
  // conversion that drops trailing digits would see a tie and round down.
  struct {
    const char *text;
    double value;
  } rows[] = {
      {"0.1", 0.1},
      {"-2.5", -2.5},
      {"123.456E+2", 12345.6},
      {"0.000001", 1e-6},
      {"1.7976931348623157E+308", DBL_MAX},
      {"2.2250738585072014E-308", DBL_MIN},
      {"4.9E-324", minSub},
      // Half of the smallest subnormal is 2.47032822920623272088284396434110686...E-324.
      {"2.470328229206232720882843964341107E-324", minSub},
      {"2.470328229206232720882843964341106E-324", 0.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"1234567890123456789012345678901234", 1234567890123456789012345678901234.0},
      // 2^53 + 1 is a tie (to even, down); a hair above it rounds up.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.000000000000000001", 9007199254740994.0},
      {"1E+309", HUGE_VAL},
      {"-9.999999999999999999999999999999999E+6144", -HUGE_VAL},
      {"1E-400", 0.0},
      {"Infinity", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
  };
  for (const auto &row : rows) {
    decContext ctx = quad_context();
    decQuad d = parse(row.text);
    // Compared without tolerance, since the nearest double is required. Equality treats 0.0 and
    // -0.0 as the same, so the sign of zero needs its own test.
    EXPECT_EQ(ion_decimal_to_double(&d, &ctx), row.value) << row.text;
    EXPECT_EQ(ctx.status, 0u) << row.text;
  }
}

TEST(IonDecimal, ToDoubleKeepsTheSignOfZeroAndNaN) {
  decContext ctx = quad_context();
  // The last entry is not zero as a decimal; it underflows in the conversion and must still keep
  // its sign.
  const char *negZeros[] = {"-0", "-0E-6176", "-1E-400"};
  for (const char *t : negZeros) {
    decQuad d = parse(t);
    double v = ion_decimal_to_double(&d, &ctx);
    EXPECT_EQ(v, 0.0) << t;
    EXPECT_TRUE(std::signbit(v)) << t;
  }
  // The signaling NaN must not raise Invalid operation in the context, which the final status
  // check covers.
  decQuad nan = parse("NaN"), snan = parse("-sNaN4");
  EXPECT_TRUE(std::isnan(ion_decimal_to_double(&nan, &ctx)));
  EXPECT_TRUE(std::isnan(ion_decimal_to_double(&snan, &ctx)));
  EXPECT_TRUE(std::isnan(ion_decimal_to_double(nullptr, &ctx)));
  EXPECT_EQ(ctx.status, 0u);
}

TEST(IonDecimal, ToDoubleIgnoresTheLocale) {
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
  const char *set = nullptr;
  for (const char *n : names) {
    // setlocale returns null when a locale is not installed, so the first available name is used.
    if ((set = std::setlocale(LC_ALL, n)) != nullptr) break;
  }
  if (!set) GTEST_SKIP() << "no decimal-comma locale installed";
  decContext ctx = quad_context();
  decQuad d = parse("1234.5");
  // If the conversion passes through text and the C library, a comma locale could stop the parse
  // at the point and give 1234.
  EXPECT_EQ(ion_decimal_to_double(&d, &ctx), 1234.5);
  // The locale belongs to the whole process and would affect later tests. The check above is an
  // EXPECT, so this line is reached even if it fails.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
