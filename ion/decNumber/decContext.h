/* Decimal arithmetic context: rounding mode and accumulated status flags.
 *
 * The decQuad operations read only the rounding mode and add their
 * conditions to `status`; digits, emax, emin and clamp describe the format
 * and are fixed for decQuad.  Traps are recorded but never raise a signal:
 * a condition is always reported through `status` only. */
#ifndef DECCONTEXT_H
#define DECCONTEXT_H

#include <stdint.h>

#define DEC_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum rounding {
  DEC_ROUND_CEILING,   /* toward +Infinity */
  DEC_ROUND_UP,        /* away from zero */
  DEC_ROUND_HALF_UP,   /* nearest, ties away from zero */
  DEC_ROUND_HALF_EVEN, /* nearest, ties to even */
  DEC_ROUND_HALF_DOWN, /* nearest, ties toward zero */
  DEC_ROUND_DOWN,      /* toward zero (truncate) */
  DEC_ROUND_FLOOR,     /* toward -Infinity */
  DEC_ROUND_05UP,      /* away from zero when the last kept digit is 0 or 5 */
  DEC_ROUND_MAX        /* number of modes */
};
#define DEC_ROUND_DEFAULT DEC_ROUND_HALF_EVEN

typedef struct {
  int32_t digits;      /* precision */
  int32_t emax;        /* largest adjusted exponent */
  int32_t emin;        /* smallest normal adjusted exponent */
  enum rounding round; /* rounding mode */
  uint32_t traps;      /* recorded only */
  uint32_t status;     /* accumulated conditions */
  uint8_t clamp;       /* 1: exponent limited to emax - digits + 1 */
} decContext;

/* Status flags (conditions). */
#define DEC_Conversion_syntax    0x00000001
#define DEC_Division_by_zero     0x00000002
#define DEC_Division_impossible  0x00000004
#define DEC_Division_undefined   0x00000008
#define DEC_Insufficient_storage 0x00000010
#define DEC_Inexact              0x00000020
#define DEC_Invalid_context      0x00000040
#define DEC_Invalid_operation    0x00000080
#define DEC_Overflow             0x00000200
#define DEC_Clamped              0x00000400
#define DEC_Rounded              0x00000800
#define DEC_Subnormal            0x00001000
#define DEC_Underflow            0x00002000

/* IEEE 754 groupings of the conditions. */
#define DEC_IEEE_754_Division_by_zero (DEC_Division_by_zero)
#define DEC_IEEE_754_Inexact          (DEC_Inexact)
#define DEC_IEEE_754_Invalid_operation                                       \
  (DEC_Conversion_syntax | DEC_Division_impossible | DEC_Division_undefined | \
   DEC_Insufficient_storage | DEC_Invalid_context | DEC_Invalid_operation)
#define DEC_IEEE_754_Overflow  (DEC_Overflow)
#define DEC_IEEE_754_Underflow (DEC_Underflow)

#define DEC_Errors                                                         \
  (DEC_IEEE_754_Division_by_zero | DEC_IEEE_754_Invalid_operation |        \
   DEC_IEEE_754_Overflow | DEC_IEEE_754_Underflow)
#define DEC_NaNs (DEC_IEEE_754_Invalid_operation)
#define DEC_Information (DEC_Clamped | DEC_Rounded | DEC_Inexact)

/* Context kinds for decContextDefault. */
#define DEC_INIT_BASE 0
#define DEC_INIT_DECIMAL32 32
#define DEC_INIT_DECIMAL64 64
#define DEC_INIT_DECIMAL128 128
#define DEC_INIT_DECSINGLE DEC_INIT_DECIMAL32
#define DEC_INIT_DECDOUBLE DEC_INIT_DECIMAL64
#define DEC_INIT_DECQUAD DEC_INIT_DECIMAL128

/* Sets the context up for a kind; an unknown kind sets DEC_Invalid_context. */
DEC_API decContext *decContextDefault(decContext *ctx, int32_t kind);

DEC_API enum rounding decContextGetRounding(decContext *ctx);
/* An out-of-range mode is ignored and sets DEC_Invalid_context. */
DEC_API decContext *decContextSetRounding(decContext *ctx, enum rounding mode);

DEC_API uint32_t decContextGetStatus(decContext *ctx);
DEC_API decContext *decContextClearStatus(decContext *ctx, uint32_t mask);
DEC_API decContext *decContextSetStatus(decContext *ctx, uint32_t status);
DEC_API decContext *decContextSetStatusQuiet(decContext *ctx, uint32_t status);
DEC_API decContext *decContextZeroStatus(decContext *ctx);
DEC_API uint32_t decContextTestStatus(decContext *ctx, uint32_t mask);
/* The flags of `mask` that are set. */
DEC_API uint32_t decContextSaveStatus(decContext *ctx, uint32_t mask);
/* Flags of `mask` are set from `newstatus`; the others are left alone. */
DEC_API decContext *decContextRestoreStatus(decContext *ctx, uint32_t newstatus, uint32_t mask);
DEC_API uint32_t decContextTestSavedStatus(uint32_t oldstatus, uint32_t mask);

#ifdef __cplusplus
}
#endif

#endif
