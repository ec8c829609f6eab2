/* Pieces of the Ion 1.0 binary encoding read from and written to an ION_STREAM:
   VarUInt, VarInt, UInt and Int fields, type descriptors, floats, decimals,
   strings, timestamps, and the lengths those encodings take. */
#ifndef ION_BINARY_H
#define ION_BINARY_H

#include "ion_types.h"
#include "ion_errors.h"
#include "ion_string.h"
#include "decQuad.h"

/* Type codes of the binary type descriptor (high nibble). */
#define TID_NULL        0
#define TID_BOOL        1
#define TID_POS_INT     2
#define TID_NEG_INT     3
#define TID_FLOAT       4
#define TID_DECIMAL     5
#define TID_TIMESTAMP   6
#define TID_SYMBOL      7
#define TID_STRING      8
#define TID_CLOB        9
#define TID_BLOB        10
#define TID_LIST        11
#define TID_SEXP        12
#define TID_STRUCT      13
#define TID_UTA         14   /* annotation wrapper */

/* Length nibbles with a meaning of their own. */
#define ION_lnIsVarLen  14   /* the length follows as a VarUInt */
#define ION_lnIsNull    15

/* Bytes of the longest VarUInt or VarInt of a 64-bit value. */
#define ION_BINARY_MAX_VAR_LEN 10

ION_BEGIN_DECLS

/* Every routine takes the stream first. End of data inside a value gives 20
   (IERR_UNEXPECTED_EOF); a value too large for the requested width gives 36. */

/* ---- 64-bit readers */

/* 36 when the magnitude does not fit 63 bits; a negative zero reads as 0. */
ION_API iERR ion_binary_read_var_int_64(ION_STREAM *stream, int64_t *p_value);
/* 36 when the value does not fit 64 bits. */
ION_API iERR ion_binary_read_var_uint_64(ION_STREAM *stream, uint64_t *p_value);
/* len 0 to 8 (36 above); 0 bytes read as 0. */
ION_API iERR ion_binary_read_uint_64(ION_STREAM *stream, SIZE len, uint64_t *p_value);
/* len 0 to 9 (36 above); the magnitude must fit 63 bits (36). p_is_negative_zero may be null. */
ION_API iERR ion_binary_read_int_64_and_sign(ION_STREAM *stream, SIZE len, int64_t *p_value,
                                             BOOL *p_is_negative_zero);
/* A UInt magnitude of any length into an ION_INT with the given sign; all zero bytes give zero. */
ION_API iERR ion_binary_read_ion_int(ION_STREAM *stream, SIZE len, BOOL is_negative, ION_INT *p_value);

/* ---- 32-bit readers and the remaining codecs */

ION_API iERR ion_binary_read_var_uint32(ION_STREAM *stream, uint32_t *p_value);
ION_API iERR ion_binary_read_var_int32(ION_STREAM *stream, int32_t *p_value);
ION_API iERR ion_binary_read_uint32(ION_STREAM *stream, SIZE len, uint32_t *p_value);
/* p_is_negative_zero may be null. */
ION_API iERR ion_binary_read_int32(ION_STREAM *stream, SIZE len, int32_t *p_value, BOOL *p_is_negative_zero);
/* len 0: 0.0; len 8: a big-endian IEEE 754 double; any other length: 34. */
ION_API iERR ion_binary_read_double(ION_STREAM *stream, SIZE len, double *p_value);
/* A decimal body (VarInt exponent, Int coefficient) of len bytes. The coefficient
   may take up to 34 digits (113 bits); a larger one gives 36, and so does a value
   that overflows the decQuad range. */
ION_API iERR ion_binary_read_decimal(ION_STREAM *stream, SIZE len, decContext *context, decQuad *p_value);
/* A timestamp body of len bytes (see ion_timestamp_binary_read). */
ION_API iERR ion_binary_read_timestamp(ION_STREAM *stream, SIZE len, decContext *context,
                                       ION_TIMESTAMP *p_value);

/* ---- writers */

ION_API iERR ion_binary_write_var_uint(ION_STREAM *stream, uint64_t value);
ION_API iERR ion_binary_write_uint(ION_STREAM *stream, uint64_t value);
ION_API iERR ion_binary_write_var_int(ION_STREAM *stream, int64_t value);
ION_API iERR ion_binary_write_int(ION_STREAM *stream, int64_t value, BOOL is_negative_zero);
/* The eight bytes, most significant first; -0.0 keeps its sign bit. */
ION_API iERR ion_binary_write_double(ION_STREAM *stream, double value);
/* A decimal body without its type descriptor; the whole coefficient (up to 34
   digits) is written. 2 for a NaN or an infinity. */
ION_API iERR ion_binary_write_decimal(ION_STREAM *stream, const decQuad *value, decContext *context);
/* type << 4 | len for len up to 13, else type << 4 | 14 and len as a VarUInt. */
ION_API iERR ion_binary_write_type_desc(ION_STREAM *stream, int type, int64_t len);
/* A string value; a missing or null string is 8F. */
ION_API iERR ion_binary_write_string(ION_STREAM *stream, const ION_STRING *str);
ION_API iERR ion_binary_write_field_string(ION_STREAM *stream, SID field_id, const ION_STRING *str);
ION_API iERR ion_binary_write_field_int32(ION_STREAM *stream, SID field_id, int32_t value);
ION_API iERR ion_binary_write_field_int64(ION_STREAM *stream, SID field_id, int64_t value);
/* A timestamp body without its type descriptor (see ion_timestamp_binary_write). */
ION_API iERR ion_binary_write_timestamp(ION_STREAM *stream, const ION_TIMESTAMP *value, decContext *context);
/* bytes[start] up to, not including, bytes[end]. */
ION_API iERR ion_binary_write_byte_range(ION_STREAM *stream, const BYTE *bytes, SIZE start, SIZE end);

/* ---- lengths in bytes */

/* 0 for 0. */
ION_API SIZE ion_binary_len_uint_64(uint64_t value);
/* 0 for 0; one more byte when the magnitude's top bit is set. */
ION_API SIZE ion_binary_len_int_64(int64_t value);
/* At least 1. */
ION_API SIZE ion_binary_len_var_uint_64(uint64_t value);
/* At least 1. */
ION_API SIZE ion_binary_len_var_int_64(int64_t value);
/* 0 for +0.0, else 8 (a negative zero keeps its eight bytes). */
ION_API SIZE ion_binary_len_ion_float(double value);
/* Body length of a decimal as ion_binary_write_decimal writes it; 2 for a NaN or an infinity. */
ION_API iERR ion_binary_len_decimal(const decQuad *value, SIZE *p_len);

ION_END_DECLS

#endif
