/* decQuad: 128-bit decimal floating point (34 digits, exponent -6176..+6111).
 *
 * Arithmetic follows the general decimal arithmetic rules: every result is
 * the exact result rounded once to 34 digits with the context's rounding
 * mode, subnormal results keep exponent -6176, exponents above 6111 are
 * folded down by padding the coefficient (clamping), results too large
 * overflow (to Infinity, or to the largest finite value where the rounding
 * mode says so).  Conditions are added to the context's status.
 *
 * The storage layout is private to this library: the coefficient (below
 * 10^34, so at most 113 bits), the exponent and the sign packed into two
 * 64-bit words.  An all-zero decQuad is the value 0 (coefficient 0,
 * exponent 0). */
#ifndef DECQUAD_H
#define DECQUAD_H

#include <stdint.h>

#include "decContext.h"

#define DECQUAD_Bytes 16
#define DECQUAD_Pmax 34   /* digits */
#define DECQUAD_Emax 6144 /* largest adjusted exponent */
#define DECQUAD_Emin -6143
#define DECQUAD_EmaxD 4   /* digits of the largest exponent */
#define DECQUAD_Bias 6176 /* minus the smallest exponent */
#define DECQUAD_String 43 /* longest text from decQuadToString, with NUL */

/* Sign as returned by decQuadGetCoefficient and taken by decQuadFromBCD. */
#define DECFLOAT_Sign 0x80000000
/* Exponent values of the special values (decQuadGetExponent, decQuadFromBCD). */
#define DECFLOAT_Inf 0x78000000
#define DECFLOAT_NaN 0x7c000000
#define DECFLOAT_qNaN 0x7c000000
#define DECFLOAT_sNaN 0x7e000000
#define DECFLOAT_MinSp 0x78000000

typedef struct {
  uint64_t longs[2];
} decQuad;

#ifdef __cplusplus
extern "C" {
#endif

/* Conversions.  Text is the scientific form: [sign] digits [. digits]
 * [E|e [sign] digits], or Inf, Infinity, NaN[digits], sNaN[digits] in any
 * letter case.  Bad text gives NaN with DEC_Conversion_syntax. */
DEC_API decQuad *decQuadFromString(decQuad *result, const char *string, decContext *set);
/* Writes at most DECQUAD_String bytes (NUL included). */
DEC_API char *decQuadToString(const decQuad *dq, char *string);
DEC_API decQuad *decQuadFromInt32(decQuad *result, int32_t n);
DEC_API decQuad *decQuadFromUInt32(decQuad *result, uint32_t n);
/* Rounds to an integer with the given mode; NaN, Infinity or a value out of
 * range gives 0 with DEC_Invalid_operation.  The Exact forms also set
 * DEC_Inexact when the value was not an integer. */
DEC_API int32_t decQuadToInt32(const decQuad *dq, decContext *set, enum rounding round);
DEC_API uint32_t decQuadToUInt32(const decQuad *dq, decContext *set, enum rounding round);
DEC_API int32_t decQuadToInt32Exact(const decQuad *dq, decContext *set, enum rounding round);
DEC_API uint32_t decQuadToUInt32Exact(const decQuad *dq, decContext *set, enum rounding round);

/* Coefficient as 34 BCD digits (one digit per byte, most significant
 * first); returns DECFLOAT_Sign for a negative value, else 0.  Infinity
 * gives zeros, a NaN its payload. */
DEC_API int32_t decQuadGetCoefficient(const decQuad *dq, uint8_t *bcd);
/* Builds from an exponent (or DECFLOAT_Inf / DECFLOAT_qNaN / DECFLOAT_sNaN),
 * 34 BCD digits and a sign (DECFLOAT_Sign bit).  The value must be exact:
 * a digit above 9 or an exponent outside -6176..6111 gives a quiet NaN. */
DEC_API decQuad *decQuadFromBCD(decQuad *result, int32_t exponent, const uint8_t *bcd, int32_t sign);
#ifdef __SIZEOF_INT128__
/* The coefficient as a binary integer; returns DECFLOAT_Sign or 0 as above. */
DEC_API int32_t decQuadGetCoefficient128(const decQuad *dq, unsigned __int128 *coefficient);
/* sign × coefficient × 10^exponent, rounded to 34 digits and the exponent
 * range with the context (any coefficient below 2^128 and any exponent). */
DEC_API decQuad *decQuadFromCoefficient128(decQuad *result, int32_t exponent, unsigned __int128 coefficient,
                                           int32_t sign, decContext *set);
#endif

/* Values and copies (no status). */
DEC_API decQuad *decQuadZero(decQuad *result);
DEC_API decQuad *decQuadCopy(decQuad *result, const decQuad *source);
DEC_API decQuad *decQuadCopyNegate(decQuad *result, const decQuad *source);
DEC_API decQuad *decQuadCopyAbs(decQuad *result, const decQuad *source);
DEC_API decQuad *decQuadCopySign(decQuad *result, const decQuad *source, const decQuad *signSource);

/* Arithmetic. */
DEC_API decQuad *decQuadAdd(decQuad *result, const decQuad *a, const decQuad *b, decContext *set);
DEC_API decQuad *decQuadSubtract(decQuad *result, const decQuad *a, const decQuad *b, decContext *set);
DEC_API decQuad *decQuadMultiply(decQuad *result, const decQuad *a, const decQuad *b, decContext *set);
/* Integer part of a / b (exponent 0); DEC_Division_impossible when it needs
 * more than 34 digits. */
DEC_API decQuad *decQuadDivideInteger(decQuad *result, const decQuad *a, const decQuad *b, decContext *set);
/* a - b × (a divide-integer b), with the sign of a. */
DEC_API decQuad *decQuadRemainder(decQuad *result, const decQuad *a, const decQuad *b, decContext *set);
/* a × 10^b; b must be an integer with exponent 0 within ±2 × (6144 + 34). */
DEC_API decQuad *decQuadScaleB(decQuad *result, const decQuad *a, const decQuad *b, decContext *set);
/* Rounds to exponent 0 (when below 0) with the given mode; no status
 * except for a signaling NaN.  The Exact form sets Inexact and Rounded. */
DEC_API decQuad *decQuadToIntegralValue(decQuad *result, const decQuad *a, decContext *set, enum rounding round);
DEC_API decQuad *decQuadToIntegralExact(decQuad *result, const decQuad *a, decContext *set);
/* Removes trailing zeros of the coefficient; a zero becomes 0 with exponent 0. */
DEC_API decQuad *decQuadReduce(decQuad *result, const decQuad *a, decContext *set);

/* -1, 0 or 1 as a decQuad; NaN when either operand is a NaN (a signaling
 * NaN also sets DEC_Invalid_operation). */
DEC_API decQuad *decQuadCompare(decQuad *result, const decQuad *a, const decQuad *b, decContext *set);
/* Total order (NaNs and exponents included); -1, 0 or 1, no status. */
DEC_API decQuad *decQuadCompareTotal(decQuad *result, const decQuad *a, const decQuad *b);

/* Queries: 1 or 0. */
DEC_API uint32_t decQuadIsZero(const decQuad *dq);
DEC_API uint32_t decQuadIsSigned(const decQuad *dq);
DEC_API uint32_t decQuadIsNegative(const decQuad *dq);
DEC_API uint32_t decQuadIsPositive(const decQuad *dq);
DEC_API uint32_t decQuadIsFinite(const decQuad *dq);
DEC_API uint32_t decQuadIsInfinite(const decQuad *dq);
DEC_API uint32_t decQuadIsNaN(const decQuad *dq);
DEC_API uint32_t decQuadIsSignaling(const decQuad *dq);
/* Finite with exponent 0. */
DEC_API uint32_t decQuadIsInteger(const decQuad *dq);
DEC_API uint32_t decQuadIsNormal(const decQuad *dq);
DEC_API uint32_t decQuadIsSubnormal(const decQuad *dq);
DEC_API uint32_t decQuadIsCanonical(const decQuad *dq);
/* Significant digits of the coefficient (1 for zero). */
DEC_API uint32_t decQuadDigits(const decQuad *dq);
/* The exponent, or DECFLOAT_Inf / DECFLOAT_qNaN / DECFLOAT_sNaN. */
DEC_API int32_t decQuadGetExponent(const decQuad *dq);

#ifdef __cplusplus
}
#endif

#endif
