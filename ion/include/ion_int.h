/* Arbitrary-precision integers: sign and magnitude, the magnitude in base-2^31 digits. */
#ifndef ION_INT_H
#define ION_INT_H

#include "ion_types.h"
#include "ion_errors.h"
#include "ion_string.h"
#include "decQuad.h"

ION_BEGIN_DECLS

/* A new integer in the owner (or on the heap when owner is null), null-valued. */
ION_API iERR ion_int_alloc(hOWNER owner, ION_INT **p_iint);
/* Frees a heap digit array, and the record itself when ion_int_alloc made it on the heap.
   Records and digits that live in an owner are left to the owner. */
ION_API void ion_int_free(ION_INT *iint);
/* Sets the owner; the integer becomes null (no digits). */
ION_API iERR ion_int_init(ION_INT *iint, hOWNER owner);

ION_API iERR ion_int_is_null(const ION_INT *iint, BOOL *p_is_null);
ION_API iERR ion_int_is_zero(const ION_INT *iint, BOOL *p_is_zero);
/* Number of significant bits of the magnitude (0 for zero). */
ION_API iERR ion_int_highest_bit_set(const ION_INT *iint, SIZE *p_pos);
/* -1, 0 or 1. */
ION_API iERR ion_int_signum(const ION_INT *iint, int32_t *p_signum);

ION_API iERR ion_int_from_string(ION_INT *iint, const ION_STRING *p_str);
ION_API iERR ion_int_from_chars(ION_INT *iint, const char *p_chars, SIZE char_limit);
ION_API iERR ion_int_from_hex_string(ION_INT *iint, const ION_STRING *p_str);
ION_API iERR ion_int_from_hex_chars(ION_INT *iint, const char *p_chars, SIZE char_limit);
/* Two's-complement big-endian bytes. */
ION_API iERR ion_int_from_bytes(ION_INT *iint, const BYTE *buf, SIZE limit);
/* Big-endian magnitude with a separate sign. */
ION_API iERR ion_int_from_abs_bytes(ION_INT *iint, const BYTE *buf, SIZE limit, BOOL is_negative);
ION_API iERR ion_int_from_long(ION_INT *iint, int64_t value);
/* The decimal must be finite with an integral value. */
ION_API iERR ion_int_from_decimal(ION_INT *iint, const decQuad *p_value);

/* Buffer size the decimal text needs (sign included, terminator not). */
ION_API iERR ion_int_char_length(const ION_INT *iint, SIZE *p_len);
/* Decimal text; a NUL is added when room is left. */
ION_API iERR ion_int_to_char(const ION_INT *iint, char *p_str, SIZE len, SIZE *p_written);
/* Decimal text in a new buffer from the owner, or from malloc when owner is null
   (the caller frees that one). The string's previous buffer is left alone. */
ION_API iERR ion_int_to_string(const ION_INT *iint, hOWNER owner, ION_STRING *p_str);

/* Room for the two's-complement form. */
ION_API iERR ion_int_byte_length(const ION_INT *iint, SIZE *p_byte_length);
/* The shortest two's-complement big-endian form, from byte index starting_int_byte_offset. */
ION_API iERR ion_int_to_bytes(const ION_INT *iint, SIZE starting_int_byte_offset, BYTE *buffer,
                              SIZE buffer_length, SIZE *bytes_written);
ION_API iERR ion_int_abs_bytes_length(const ION_INT *iint, SIZE *p_byte_length);
/* The magnitude big-endian, from byte index starting_int_byte_offset (for fetching in pieces). */
ION_API iERR ion_int_to_abs_bytes(const ION_INT *iint, SIZE starting_int_byte_offset, BYTE *buffer,
                                  SIZE buffer_length, SIZE *bytes_written);

ION_API iERR ion_int_to_int64(const ION_INT *iint, int64_t *p_int64);
ION_API iERR ion_int_to_int32(const ION_INT *iint, int32_t *p_int32);
ION_API iERR ion_int_to_decimal(const ION_INT *iint, decQuad *p_quad);

ION_END_DECLS

#endif
