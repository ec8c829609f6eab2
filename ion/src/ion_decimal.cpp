// Ion decimal helpers.  The coefficient is read straight from the decQuad,
// so the splits are exact and never touch the caller's context.
#include "ion_decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "ion_errors_internal.h"

namespace {

using u128 = unsigned __int128;

constexpr u128 kUInt64Max = std::numeric_limits<uint64_t>::max();

}  // namespace

extern "C" {

// Truncates toward zero: 12.9 is coefficient 129 with exponent -1 and gives 12. The output is
// written only on success.
iERR ion_decimal_to_uint64(const decQuad *value, decContext *context, uint64_t *p_value) {
  (void)context;
  if (!value || !p_value || !decQuadIsFinite(value)) return ion_fail(IERR_INVALID_ARG);
  u128 coef;
  bool neg = decQuadGetCoefficient128(value, &coef) != 0;
  // Zero is settled before the sign test, so -0 converts to 0, while -0.5 is refused as negative
  // although its integer part is 0.
  if (coef == 0) {
    *p_value = 0;
    return IERR_OK;
  }
  if (neg) return ion_fail(IERR_INVALID_ARG);
  int32_t exp = decQuadGetExponent(value);
  if (exp >= 0) {
    if (coef > kUInt64Max) return ion_fail(IERR_NUMERIC_OVERFLOW);
    // The coefficient is nonzero here, so the overflow test ends the loop after at most 20
    // multiplications, however large the exponent is.
    for (int32_t i = 0; i < exp; ++i) {
      coef *= 10;  // coef <= 2^64 before, so no wrap
      if (coef > kUInt64Max) return ion_fail(IERR_NUMERIC_OVERFLOW);
    }
  } else {
    // Stopping at a zero coefficient limits the work to the number of digits, even for an exponent
    // such as -6000.
    for (int32_t i = 0; i < -exp && coef != 0; ++i) coef /= 10;
    if (coef > kUInt64Max) return ion_fail(IERR_NUMERIC_OVERFLOW);
  }
  *p_value = static_cast<uint64_t>(coef);
  return IERR_OK;
}

// The pair is not normalized: 1.20 gives coefficient 120 and exponent -2. A negative zero loses
// its sign.
iERR ion_decimal_get_coefficient(const decQuad *value, decContext *context, int64_t *p_coefficient,
                                 int32_t *p_exponent) {
  (void)context;
  if (!value || !p_coefficient || !p_exponent || !decQuadIsFinite(value)) return ion_fail(IERR_INVALID_ARG);
  u128 coef;
  bool neg = decQuadGetCoefficient128(value, &coef) != 0;
  // Magnitude 2^63 fits only with a minus sign; the unsigned subtraction below then yields
  // INT64_MIN without signed overflow.
  const u128 limit = static_cast<u128>(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
  if (coef > limit) return ion_fail(IERR_NUMERIC_OVERFLOW);
  uint64_t mag = static_cast<uint64_t>(coef);
  *p_coefficient = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  *p_exponent = decQuadGetExponent(value);
  return IERR_OK;
}

double ion_decimal_to_double(const decQuad *value, decContext *context) {
  (void)context;
  if (!value || decQuadIsNaN(value)) return std::numeric_limits<double>::quiet_NaN();
  bool neg = decQuadIsSigned(value) != 0;
  if (decQuadIsInfinite(value)) return neg ? -HUGE_VAL : HUGE_VAL;
  // The exact scientific text, read back with correct rounding and no locale.
  char text[DECQUAD_String];
  decQuadToString(value, text);
  const char *end = text;
  while (*end) ++end;
  double result = 0;
  std::from_chars_result r = std::from_chars(text, end, result, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: the magnitude decides between infinity and zero.
    int32_t adjusted = decQuadGetExponent(value) + static_cast<int32_t>(decQuadDigits(value)) - 1;
    // adjusted is the power of ten of the leading digit: 15E+399 has 399 + 2 - 1 = 400 and becomes
    // infinity, while 1E-400 becomes zero.
    result = adjusted > 0 ? HUGE_VAL : 0.0;
    return neg ? -result : result;
  }
  if (r.ec != std::errc() || r.ptr != end) return std::numeric_limits<double>::quiet_NaN();
  return result;
}

}  // extern "C"
