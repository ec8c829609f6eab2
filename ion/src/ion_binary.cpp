// Reading and writing the pieces of the Ion 1.0 binary encoding.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ion_binary.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_int.h"
#include "ion_stream_impl.h"
#include "ion_timestamp.h"

namespace {

// The largest coefficient, 10^34 - 1, needs 113 bits, so decimals pass through this type whole,
// without a big-integer buffer.
typedef unsigned __int128 u128;

// 10^34: decQuad coefficients stay below it.
const u128 kCoefficientLimit = (u128)10000000000000000ULL * (u128)10000000000000000ULL * 100;

// One byte; the end of the stream inside a value gives 20.
inline iERR next_byte(ION_STREAM *stream, int *p_c)
{
    // Bytes already in the stream's buffer are taken directly; the call to ion_stream_read_byte is
    // made only when the buffer has run out.
    if (stream->_curr < stream->_limit) {
        *p_c = *stream->_curr++;
        return IERR_OK;
    }
    ION_CHECK(ion_stream_read_byte(stream, p_c));
    // A negative byte value marks the end of the stream. Callers here are in the middle of a
    // value, so it becomes an error and is not passed on as data.
    if (*p_c < 0) return ion_fail(IERR_UNEXPECTED_EOF);
    return IERR_OK;
}

// Fills buf with exactly len bytes or fails; a partial read is not reported as success. The
// buffered case is one memcpy, the other goes through ion_stream_read.
iERR read_exact(ION_STREAM *stream, BYTE *buf, SIZE len)
{
    if (stream->_limit - stream->_curr >= len) {
        std::memcpy(buf, stream->_curr, (size_t)len);
        stream->_curr += len;
        return IERR_OK;
    }
    SIZE got = 0;
    iERR err = ion_stream_read(stream, buf, len, &got);
    // IERR_EOF is let through here so that the count check below decides: too few bytes then give
    // IERR_UNEXPECTED_EOF.
    if (err && err != IERR_EOF) return ion_fail(err);
    if (got != len) return ion_fail(IERR_UNEXPECTED_EOF);
    return IERR_OK;
}

// Writes all len bytes or fails. The caller picks short_err, the code for a write that took fewer
// bytes without reporting an error itself.
iERR write_all(ION_STREAM *stream, const BYTE *buf, SIZE len, iERR short_err)
{
    // Nothing reaches the stream for an empty range, so buf may be null when len is 0.
    if (len == 0) return IERR_OK;
    SIZE written = 0;
    ION_CHECK(ion_stream_write(stream, (BYTE *)buf, len, &written));
    if (written != len) return ion_fail(short_err);
    return IERR_OK;
}

// VarInt with the number of bytes it took.
iERR read_var_int(ION_STREAM *stream, int64_t *p_value, SIZE *p_count)
{
    int c = 0;
    ION_CHECK(next_byte(stream, &c));
    SIZE count = 1;
    // The first byte holds the end flag (0x80), the sign (0x40) and six value bits; later bytes
    // hold the end flag and seven value bits. Bytes 41 80 give sign minus, then 1 * 128 + 0, so
    // -128. A negative zero (C0) comes out as plain 0.
    bool negative = (c & 0x40) != 0;
    uint64_t mag = (uint64_t)(c & 0x3F);
    while (!(c & 0x80)) {
        ION_CHECK(next_byte(stream, &c));
        count++;
        if (mag >> 56) return ion_fail(IERR_NUMERIC_OVERFLOW);  // would pass 63 bits
        mag = (mag << 7) | (uint64_t)(c & 0x7F);
    }
    *p_value = negative ? -(int64_t)mag : (int64_t)mag;
    // The count lets ion_binary_read_decimal work out how many bytes of its value are left for the
    // coefficient.
    if (p_count) *p_count = count;
    return IERR_OK;
}

// Int magnitude of len bytes (len > 0) into 128 bits; 36 from 10^34 on.
iERR read_int_128(ION_STREAM *stream, SIZE len, u128 *p_mag, bool *p_negative)
{
    int c = 0;
    ION_CHECK(next_byte(stream, &c));
    *p_negative = (c & 0x80) != 0;
    // The top bit of the first byte is the sign, so only seven of its bits belong to the
    // magnitude.
    u128 mag = (u128)(c & 0x7F);
    for (SIZE i = 1; i < len; i++) {
        ION_CHECK(next_byte(stream, &c));
        // A magnitude below 2^112 stays below 2^120 after the shift, so the 128 bits cannot wrap.
        // The test is on the value and not on len, so leading zero bytes are accepted however many
        // there are.
        if (mag >> 112) return ion_fail(IERR_NUMERIC_OVERFLOW);
        mag = (mag << 8) | (u128)c;
    }
    // The loop lets values up to 2^120 through, which is more than 10^34, so the exact limit still
    // has to be tested at the end.
    if (mag >= kCoefficientLimit) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_mag = mag;
    return IERR_OK;
}

// Big-endian magnitude bytes into out (at least one byte), with a leading 00 when
// the top bit is set and the sign in that bit; returns the count.
SIZE int_bytes_128(u128 mag, bool negative, BYTE *out)
{
    // Sixteen bytes for the magnitude and one for an added sign byte; callers size their out
    // buffers the same way.
    BYTE tmp[17];
    SIZE n = 0;
    do {
        // Bytes are gathered lowest first and turned round below. 127 gives 7F, -127 gives FF, 128
        // needs the extra byte and gives 00 80, -128 gives 80 80. Zero still yields one byte,
        // which becomes 80 for negative zero.
        tmp[n++] = (BYTE)(mag & 0xFF);
        mag >>= 8;
    } while (mag);
    if (tmp[n - 1] & 0x80) tmp[n++] = 0;
    for (SIZE i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
    if (negative) out[0] |= 0x80;
    return n;
}

// Counts by running the real encoder, so the length cannot drift from what int_bytes_128 writes.
// The sign does not matter, as its bit is already kept free. Zero counts as 0 bytes here although
// int_bytes_128 gives one.
SIZE len_int_128(u128 mag)
{
    if (!mag) return 0;
    BYTE tmp[17];
    return int_bytes_128(mag, false, tmp);
}

// Splits a finite decimal into magnitude, sign and exponent; null, infinities and NaN are refused.
// The sign is kept apart from the magnitude so that negative zero survives.
iERR split_decimal(const decQuad *value, u128 *p_mag, bool *p_negative, int32_t *p_exponent)
{
    if (!value || !decQuadIsFinite(value)) return ion_fail(IERR_INVALID_ARG);
    *p_negative = decQuadGetCoefficient128(value, p_mag) != 0;
    *p_exponent = decQuadGetExponent(value);
    return IERR_OK;
}

}  // namespace

// ---------------------------------------------------------------- 64-bit readers

iERR ion_binary_read_var_int_64(ION_STREAM *stream, int64_t *p_value)
{
    if (!stream || !p_value) return ion_fail(IERR_INVALID_ARG);
    return read_var_int(stream, p_value, nullptr);
}

// Seven bits per byte, highest group first, until a byte with 0x80 set: 02 AC gives 2 * 128 + 44 =
// 300. p_value is written only on success, though the bytes read stay consumed.
iERR ion_binary_read_var_uint_64(ION_STREAM *stream, uint64_t *p_value)
{
    if (!stream || !p_value) return ion_fail(IERR_INVALID_ARG);
    uint64_t value = 0;
    int c = 0;
    do {
        ION_CHECK(next_byte(stream, &c));
        // A value below 2^57 still fits 64 bits after a shift by 7, so the full unsigned range can
        // be read.
        if (value >> 57) return ion_fail(IERR_NUMERIC_OVERFLOW);
        value = (value << 7) | (uint64_t)(c & 0x7F);
    } while (!(c & 0x80));
    *p_value = value;
    return IERR_OK;
}

iERR ion_binary_read_uint_64(ION_STREAM *stream, SIZE len, uint64_t *p_value)
{
    if (!stream || !p_value || len < 0) return ion_fail(IERR_INVALID_ARG);
    // Eight bytes fill 64 bits exactly, so the loop needs no overflow test. A len of 0 reads
    // nothing and gives 0.
    if (len > 8) return ion_fail(IERR_NUMERIC_OVERFLOW);
    uint64_t value = 0;
    for (SIZE i = 0; i < len; i++) {
        int c = 0;
        ION_CHECK(next_byte(stream, &c));
        value = (value << 8) | (uint64_t)c;
    }
    *p_value = value;
    return IERR_OK;
}

iERR ion_binary_read_int_64_and_sign(ION_STREAM *stream, SIZE len, int64_t *p_value, BOOL *p_is_negative_zero)
{
    if (!stream || !p_value || len < 0) return ion_fail(IERR_INVALID_ARG);
    // Nine bytes are allowed because the first may carry only the sign, with the magnitude in the
    // other eight; the shift test below refuses nine bytes that hold more than 63 bits.
    if (len > 9) return ion_fail(IERR_NUMERIC_OVERFLOW);
    bool negative = false;
    uint64_t mag = 0;
    for (SIZE i = 0; i < len; i++) {
        int c = 0;
        ION_CHECK(next_byte(stream, &c));
        if (i == 0) {
            negative = (c & 0x80) != 0;
            mag = (uint64_t)(c & 0x7F);
        } else {
            if (mag >> 55) return ion_fail(IERR_NUMERIC_OVERFLOW);  // would pass 63 bits
            mag = (mag << 8) | (uint64_t)c;
        }
    }
    *p_value = negative ? -(int64_t)mag : (int64_t)mag;
    // An int64_t cannot hold negative zero, so this flag is the only trace of it. An empty value
    // (len 0) is plain zero and leaves the flag FALSE.
    if (p_is_negative_zero) *p_is_negative_zero = (negative && mag == 0) ? TRUE : FALSE;
    return IERR_OK;
}

// Reads a magnitude of any length; the sign comes from the caller, since the bytes carry none. A
// len of 10000 is read in steps of 4096, 4096 and 1808 bytes.
iERR ion_binary_read_ion_int(ION_STREAM *stream, SIZE len, BOOL is_negative, ION_INT *p_value)
{
    if (!stream || !p_value || len < 0) return ion_fail(IERR_INVALID_ARG);
    // grows with the bytes that really arrive, so a false length cannot make a huge buffer
    const SIZE kChunk = 4096;
    BYTE *buf = nullptr;
    SIZE have = 0;
    iERR err = IERR_OK;
    while (have < len) {
        SIZE want = len - have < kChunk ? len - have : kChunk;
        // The result goes to a separate pointer because a failed realloc leaves the old buffer
        // allocated, and the free at the end still needs its address.
        BYTE *grown = (BYTE *)std::realloc(buf, (size_t)(have + want));
        if (!grown) {
            err = IERR_NO_MEMORY;
            break;
        }
        buf = grown;
        SIZE got = 0;
        err = ion_stream_read(stream, buf + have, want, &got);
        have += got;
        // A short read counts as an unexpected end even when the stream reports no error,
        // otherwise a truncated number would be converted as if complete.
        if (err == IERR_EOF || (!err && got != want)) err = IERR_UNEXPECTED_EOF;
        if (err) break;
    }
    if (!err) err = ion_int_from_abs_bytes(p_value, buf, have, is_negative);
    // Success and every failure in the loop come through here, so the buffer is released exactly
    // once; it is still null when len is 0.
    std::free(buf);
    return ion_fail(err);
}

// ---------------------------------------------------------------- 32-bit readers

iERR ion_binary_read_var_uint32(ION_STREAM *stream, uint32_t *p_value)
{
    if (!p_value) return ion_fail(IERR_INVALID_ARG);
    uint64_t v = 0;
    ION_CHECK(ion_binary_read_var_uint_64(stream, &v));
    // The range test follows the full 64-bit read, so a value that is too large has already been
    // consumed from the stream when this fails.
    if (v > UINT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_value = (uint32_t)v;
    return IERR_OK;
}

iERR ion_binary_read_var_int32(ION_STREAM *stream, int32_t *p_value)
{
    if (!p_value) return ion_fail(IERR_INVALID_ARG);
    int64_t v = 0;
    ION_CHECK(ion_binary_read_var_int_64(stream, &v));
    if (v < INT32_MIN || v > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_value = (int32_t)v;
    return IERR_OK;
}

iERR ion_binary_read_uint32(ION_STREAM *stream, SIZE len, uint32_t *p_value)
{
    if (!p_value) return ion_fail(IERR_INVALID_ARG);
    uint64_t v = 0;
    ION_CHECK(ion_binary_read_uint_64(stream, len, &v));
    if (v > UINT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_value = (uint32_t)v;
    return IERR_OK;
}

iERR ion_binary_read_int32(ION_STREAM *stream, SIZE len, int32_t *p_value, BOOL *p_is_negative_zero)
{
    if (!p_value) return ion_fail(IERR_INVALID_ARG);
    int64_t v = 0;
    BOOL negative_zero = FALSE;
    ION_CHECK(ion_binary_read_int_64_and_sign(stream, len, &v, &negative_zero));
    if (v < INT32_MIN || v > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_value = (int32_t)v;
    // Both outputs are set only after the range test, so a failed call leaves them unchanged.
    if (p_is_negative_zero) *p_is_negative_zero = negative_zero;
    return IERR_OK;
}

// ---------------------------------------------------------------- floats, decimals, timestamps

iERR ion_binary_read_double(ION_STREAM *stream, SIZE len, double *p_value)
{
    if (!stream || !p_value) return ion_fail(IERR_INVALID_ARG);
    // A length of 0 stands for positive zero. Otherwise only 8 bytes are accepted, so a 4-byte
    // float is refused as IERR_INVALID_BINARY.
    if (len == 0) {
        *p_value = 0.0;
        return IERR_OK;
    }
    if (len != 8) return ion_fail(IERR_INVALID_BINARY);
    BYTE b[8];
    ION_CHECK(read_exact(stream, b, 8));
    uint64_t bits = 0;
    // Builds the bits from the highest byte down, which gives the same result on any host byte
    // order; memcpy then reinterprets them as a double without breaking aliasing rules.
    for (int i = 0; i < 8; i++) bits = (bits << 8) | b[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    *p_value = d;
    return IERR_OK;
}

// A value is a VarInt exponent followed by a signed coefficient in the remaining bytes: C1 0F with
// len 2 gives exponent -1 and coefficient 15, so 1.5. The result is built in a local and stored
// only when everything succeeded.
iERR ion_binary_read_decimal(ION_STREAM *stream, SIZE len, decContext *context, decQuad *p_value)
{
    if (!stream || !context || !p_value || len < 0) return ion_fail(IERR_INVALID_ARG);
    if (len == 0) {
        decQuadZero(p_value);
        return IERR_OK;
    }
    int64_t exponent = 0;
    SIZE used = 0;
    ION_CHECK(read_var_int(stream, &exponent, &used));
    if (exponent < INT32_MIN || exponent > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    SIZE coefficient_len = len - used;
    // The exponent is read without regard to len, so one that runs past the value's end shows up
    // only here, as a negative remainder.
    if (coefficient_len < 0) return ion_fail(IERR_INVALID_BINARY);
    u128 mag = 0;
    bool negative = false;
    // With no coefficient bytes left the value is a positive zero that keeps its exponent.
    if (coefficient_len > 0) ION_CHECK(read_int_128(stream, coefficient_len, &mag, &negative));
    decQuad result;
    // The sign is passed beside the magnitude, as a zero coefficient could not carry it.
    decQuadFromCoefficient128(&result, (int32_t)exponent, mag, negative ? (int32_t)DECFLOAT_Sign : 0, context);
    // An exponent that fits 32 bits can still be too large for decQuad; a result that is not
    // finite is reported as overflow.
    if (!decQuadIsFinite(&result)) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_value = result;
    return IERR_OK;
}

iERR ion_binary_read_timestamp(ION_STREAM *stream, SIZE len, decContext *context, ION_TIMESTAMP *p_value)
{
    return ion_timestamp_binary_read(stream, len, context, p_value);
}

// ---------------------------------------------------------------- writers

iERR ion_binary_write_var_uint(ION_STREAM *stream, uint64_t value)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    BYTE buf[ION_BINARY_MAX_VAR_LEN];
    SIZE n = ION_BINARY_MAX_VAR_LEN;
    // The buffer is filled from its end, so the last byte, which carries the end flag, is made
    // first. 300 gives AC, then 02 in front of it. Zero still writes one byte, 80.
    buf[--n] = (BYTE)(0x80 | (value & 0x7F));
    for (value >>= 7; value; value >>= 7) buf[--n] = (BYTE)(value & 0x7F);
    return write_all(stream, buf + n, ION_BINARY_MAX_VAR_LEN - n, IERR_WRITE_ERROR);
}

iERR ion_binary_write_uint(ION_STREAM *stream, uint64_t value)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    BYTE buf[8];
    SIZE n = 8;
    // Zero writes one 00 byte, while ion_binary_len_uint_64 counts 0 for it; a caller that writes
    // that length first must skip this call for zero.
    do {
        buf[--n] = (BYTE)(value & 0xFF);
        value >>= 8;
    } while (value);
    return write_all(stream, buf + n, 8 - n, IERR_WRITE_ERROR);
}

iERR ion_binary_write_var_int(ION_STREAM *stream, int64_t value)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    uint64_t mag = ion_helpers_abs64(value);
    BYTE buf[ION_BINARY_MAX_VAR_LEN + 1];
    SIZE n = (SIZE)sizeof buf;
    buf[--n] = (BYTE)(0x80 | (mag & 0x7F));
    for (mag >>= 7; mag; mag >>= 7) buf[--n] = (BYTE)(mag & 0x7F);
    // The first byte has room for six value bits only. 64 would be C0, whose 0x40 would read as a
    // sign, so a byte goes in front: 64 becomes 00 C0 and -64 becomes 40 C0.
    if (buf[n] & 0x40) buf[--n] = 0;  // the sign bit is taken
    if (value < 0) buf[n] |= 0x40;
    return write_all(stream, buf + n, (SIZE)sizeof buf - n, IERR_WRITE_ERROR);
}

iERR ion_binary_write_int(ION_STREAM *stream, int64_t value, BOOL is_negative_zero)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    BYTE buf[17];
    // Negative zero needs the caller's flag and is written as 80. Plain zero is written as 00,
    // although ion_binary_len_int_64 counts 0 bytes for it.
    bool negative = value < 0 || (value == 0 && is_negative_zero);
    SIZE n = int_bytes_128(ion_helpers_abs64(value), negative, buf);
    return write_all(stream, buf, n, IERR_WRITE_ERROR);
}

iERR ion_binary_write_double(ION_STREAM *stream, double value)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    BYTE buf[8];
    // Puts the highest byte first, as ion_binary_read_double expects. All eight bytes are written
    // even for 0.0, for which ion_binary_len_ion_float gives 0.
    for (int i = 7; i >= 0; i--, bits >>= 8) buf[i] = (BYTE)(bits & 0xFF);
    return write_all(stream, buf, 8, IERR_WRITE_ERROR);
}

iERR ion_binary_write_decimal(ION_STREAM *stream, const decQuad *value, decContext *context)
{
    (void)context;  // the split is exact
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    u128 mag = 0;
    bool negative = false;
    int32_t exponent = 0;
    ION_CHECK(split_decimal(value, &mag, &negative, &exponent));
    // A positive zero has no coefficient bytes, and with exponent 0 it writes nothing at all.
    // Negative zero must go on below, where its coefficient is the single byte 80.
    // ion_binary_len_decimal makes the same distinctions and has to change together with this.
    if (mag == 0 && !negative) {
        if (exponent == 0) return IERR_OK;
        return ion_binary_write_var_int(stream, exponent);
    }
    ION_CHECK(ion_binary_write_var_int(stream, exponent));
    BYTE buf[17];
    SIZE n = int_bytes_128(mag, negative, buf);
    return write_all(stream, buf, n, IERR_WRITE_ERROR);
}

iERR ion_binary_write_type_desc(ION_STREAM *stream, int type, int64_t len)
{
    if (!stream || type < 0 || type > 15 || len < 0) return ion_fail(IERR_INVALID_ARG);
    // Type and length share one byte: type 8 with length 5 gives 85. Lengths that do not fit below
    // ION_lnIsVarLen put that marker in the low half and follow as a VarUInt.
    if (len < ION_lnIsVarLen) return ion_stream_write_byte(stream, (type << 4) | (int)len);
    ION_CHECK(ion_stream_write_byte(stream, (type << 4) | ION_lnIsVarLen));
    return ion_binary_write_var_uint(stream, (uint64_t)len);
}

iERR ion_binary_write_string(ION_STREAM *stream, const ION_STRING *str)
{
    if (!stream) return ion_fail(IERR_INVALID_ARG);
    // A missing string or a null value pointer is written as a null string; an empty string with a
    // non-null pointer gets a descriptor of length 0 instead.
    if (!str || !str->value) return ion_stream_write_byte(stream, (TID_STRING << 4) | ION_lnIsNull);
    if (str->length < 0) return ion_fail(IERR_INVALID_ARG);
    ION_CHECK(ion_binary_write_type_desc(stream, TID_STRING, str->length));
    // A short write of the text is reported as IERR_UNEXPECTED_EOF, unlike the IERR_WRITE_ERROR
    // used by the other writers here.
    return write_all(stream, str->value, str->length, IERR_UNEXPECTED_EOF);
}

iERR ion_binary_write_field_string(ION_STREAM *stream, SID field_id, const ION_STRING *str)
{
    // A negative id is refused because the cast to uint64_t would turn it into a huge field id.
    if (!stream || field_id < 0) return ion_fail(IERR_INVALID_ARG);
    ION_CHECK(ion_binary_write_var_uint(stream, (uint64_t)field_id));
    return ion_binary_write_string(stream, str);
}

iERR ion_binary_write_field_int64(ION_STREAM *stream, SID field_id, int64_t value)
{
    if (!stream || field_id < 0) return ion_fail(IERR_INVALID_ARG);
    ION_CHECK(ion_binary_write_var_uint(stream, (uint64_t)field_id));
    uint64_t mag = ion_helpers_abs64(value);
    // The sign lives in the type, so the bytes hold only the magnitude: -300 is TID_NEG_INT with
    // length 2, then 01 2C. Zero is TID_POS_INT with length 0 and no bytes after it.
    ION_CHECK(ion_binary_write_type_desc(stream, value < 0 ? TID_NEG_INT : TID_POS_INT,
                                         ion_binary_len_uint_64(mag)));
    if (mag) ION_CHECK(ion_binary_write_uint(stream, mag));
    return IERR_OK;
}

iERR ion_binary_write_field_int32(ION_STREAM *stream, SID field_id, int32_t value)
{
    return ion_binary_write_field_int64(stream, field_id, value);
}

iERR ion_binary_write_timestamp(ION_STREAM *stream, const ION_TIMESTAMP *value, decContext *context)
{
    return ion_timestamp_binary_write(stream, value, context);
}

iERR ion_binary_write_byte_range(ION_STREAM *stream, const BYTE *bytes, SIZE start, SIZE end)
{
    // The range runs from start up to but not including end; null bytes are accepted only when it
    // is empty.
    if (!stream || start < 0 || end < start || (!bytes && end > start)) return ion_fail(IERR_INVALID_ARG);
    return write_all(stream, bytes + start, end - start, IERR_WRITE_ERROR);
}

// ---------------------------------------------------------------- lengths

SIZE ion_binary_len_uint_64(uint64_t value)
{
    SIZE n = 0;
    for (; value; value >>= 8) n++;
    return n;
}

SIZE ion_binary_len_int_64(int64_t value)
{
    uint64_t mag = ion_helpers_abs64(value);
    // Besides giving zero its length of 0, this return keeps the shift below from using a negative
    // count.
    if (!mag) return 0;
    SIZE n = ion_binary_len_uint_64(mag);
    // A magnitude that fills the top bit needs one more byte for the sign: 127 takes one byte, 128
    // takes two.
    if ((mag >> (8 * (n - 1))) & 0x80) n++;
    return n;
}

SIZE ion_binary_len_var_uint_64(uint64_t value)
{
    // Starts at one because zero still takes a byte; 127 takes one, 128 takes two.
    SIZE n = 1;
    for (value >>= 7; value; value >>= 7) n++;
    return n;
}

SIZE ion_binary_len_var_int_64(int64_t value)
{
    uint64_t mag = ion_helpers_abs64(value);
    // The first shift is by 6 and not 7, which matches the byte that ion_binary_write_var_int puts
    // in front: 63 takes one byte, 64 takes two.
    SIZE n = 1;
    // six value bits in the first byte
    for (mag >>= 6; mag; mag >>= 7) n++;
    return n;
}

SIZE ion_binary_len_ion_float(double value)
{
    // -0.0 compares equal to 0.0, so the sign bit is tested too; negative zero needs all 8 bytes
    // to keep its sign.
    return (value == 0.0 && !std::signbit(value)) ? 0 : 8;
}

// Gives the byte count that ion_binary_write_decimal produces, so it can be written ahead of the
// value. 1.5 counts one byte for exponent -1 and one for 15.
iERR ion_binary_len_decimal(const decQuad *value, SIZE *p_len)
{
    if (!p_len) return ion_fail(IERR_INVALID_ARG);
    u128 mag = 0;
    bool negative = false;
    int32_t exponent = 0;
    ION_CHECK(split_decimal(value, &mag, &negative, &exponent));
    if (mag == 0) {
        // Negative zero costs one byte more than the exponent, since its sign needs a coefficient
        // byte; len_int_128 would count 0 for it, so zero is settled here.
        if (!negative) *p_len = exponent == 0 ? 0 : ion_binary_len_var_int_64(exponent);
        else *p_len = ion_binary_len_var_int_64(exponent) + 1;
        return IERR_OK;
    }
    *p_len = ion_binary_len_var_int_64(exponent) + len_int_128(mag);
    return IERR_OK;
}
