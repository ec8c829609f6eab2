/* Ion decimals: decQuad values taken apart into a binary coefficient and an
   exponent, and converted to double. */
#ifndef ION_DECIMAL_H
#define ION_DECIMAL_H

#include "decQuad.h"
#include "ion_types.h"

ION_BEGIN_DECLS

/* A finite, non-negative decimal as a 64-bit integer (a fractional part is
   dropped, toward negative infinity).  2 for a missing argument, a NaN, an
   infinity or a negative value; 36 when the value is 2^64 or more.  The
   context's status and rounding are left as they were. */
ION_API iERR ion_decimal_to_uint64(const decQuad *value, decContext *context, uint64_t *p_value);

/* Splits a finite decimal into coefficient × 10^exponent, the coefficient
   signed (a negative zero gives 0).  2 for a missing argument, a NaN or an
   infinity; 36 when the coefficient does not fit a signed 64-bit integer
   (magnitude above 2^63 - 1, or above 2^63 for a negative value).  The out
   values are set only on success. */
ION_API iERR ion_decimal_get_coefficient(const decQuad *value, decContext *context, int64_t *p_coefficient,
                                         int32_t *p_exponent);

/* The nearest double (round half even) to the decimal, whatever the size of
   its coefficient; ±infinity beyond the double range, ±0 below it.  A NaN or
   a missing value gives a NaN.  The context is not changed. */
ION_API double ion_decimal_to_double(const decQuad *value, decContext *context);

ION_END_DECLS

#endif
