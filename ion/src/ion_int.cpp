// Arbitrary-precision integers.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ion_alloc.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_int_impl.h"

namespace {

typedef unsigned __int128 u128;

const uint32_t kBillion = 1000000000u;  // 10^9, the largest power of ten below 2^31
// Largest digit count a record may ask for (keeps byte sizes within SIZE).
const int64_t kMaxDigits = (INT32_MAX / 4) - ION_INT_HEADROOM;

// Accepts a null value, meaning a record without digits. Functions that set a value need only
// this, while those that read one use has_value.
bool is_valid(const ION_INT *iint)
{
    if (!iint || iint->_signum < -1 || iint->_signum > 1) return false;
    if (iint->_digits && iint->_len <= 0) return false;
    return true;
}

bool has_value(const ION_INT *iint)
{
    return is_valid(iint) && iint->_digits;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Room for n digits (plus headroom), every digit zeroed; the value becomes zero.
iERR reserve(ION_INT *iint, int64_t n)
{
    // Even zero gets a digit array, since a record without one counts as null.
    if (n < 1) n = 1;
    if (n > kMaxDigits) return IERR_NO_MEMORY;
    int64_t want = n + ION_INT_HEADROOM;
    if (!iint->_digits || iint->_len < want) {
        size_t bytes = (size_t)want * sizeof(uint32_t);
        // The new array is obtained before the old one is freed, so a failed allocation leaves the
        // previous value intact.
        uint32_t *d = iint->_owner
                          ? (uint32_t *)ion_allocation_alloc_with_owner(iint->_owner, (SIZE)bytes)
                          : (uint32_t *)std::malloc(bytes);
        if (!d) return IERR_NO_MEMORY;
        // an owner's array is simply abandoned to the owner
        if (!iint->_owner && iint->_digits) std::free(iint->_digits);
        iint->_digits = d;
        iint->_len = (int32_t)want;
    }
    // Clears all _len digits, not just n: values sit at the end of the array and readers scan it
    // from the front, so stale leading digits would become part of the number.
    std::memset(iint->_digits, 0, (size_t)iint->_len * sizeof(uint32_t));
    iint->_signum = 0;
    return IERR_OK;
}

// Index of the most significant nonzero digit, or len when all are zero.
int32_t first_nonzero(const uint32_t *d, int32_t len)
{
    int32_t i = 0;
    while (i < len && d[i] == 0) i++;
    return i;
}

int bit_length32(uint32_t v)
{
    // __builtin_clz is undefined for 0, hence the separate case.
    return v ? 32 - __builtin_clz(v) : 0;
}

int64_t bit_length(const uint32_t *d, int32_t len)
{
    int32_t i = first_nonzero(d, len);
    if (i == len) return 0;
    // Every digit after the leading one counts in full; the leading one adds only its used bits.
    // Zero has length 0 and 1 has length 1.
    return (int64_t)(len - 1 - i) * ION_INT_BITS_PER_DIGIT + bit_length32(d[i]);
}

// digits = digits * factor + addend; returns the carry out of the top digit.
uint32_t mul_add(uint32_t *d, int32_t len, uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    // Runs from the least significant digit at the end of the array, so each carry reaches the
    // next higher digit. Callers here ignore the final carry because they reserve enough digits
    // beforehand.
    for (int32_t i = len - 1; i >= 0; i--) {
        uint64_t v = (uint64_t)d[i] * factor + carry;
        d[i] = (uint32_t)(v & ION_INT_DIGIT_MASK);
        carry = v >> ION_INT_BITS_PER_DIGIT;
    }
    return (uint32_t)carry;
}

// digits = digits / divisor; returns the remainder.
uint32_t div_small(uint32_t *d, int32_t len, uint32_t divisor)
{
    uint64_t rem = 0;
    // Long division from the most significant digit. The remainder stays below divisor, so each
    // quotient fits in one digit.
    for (int32_t i = 0; i < len; i++) {
        uint64_t v = (rem << ION_INT_BITS_PER_DIGIT) | d[i];
        d[i] = (uint32_t)(v / divisor);
        rem = v % divisor;
    }
    return (uint32_t)rem;
}

// Digits already at the mask become 0 and pass the carry on. The caller must have a spare leading
// digit, or a magnitude of all ones would wrap to zero.
void add_one(uint32_t *d, int32_t len)
{
    for (int32_t i = len - 1; i >= 0; i--) {
        if (d[i] < ION_INT_DIGIT_MASK) {
            d[i]++;
            return;
        }
        d[i] = 0;
    }
}

// The reverse of add_one: zeros become the mask and pass the borrow on. The magnitude must not be
// zero.
void sub_one(uint32_t *d, int32_t len)
{
    for (int32_t i = len - 1; i >= 0; i--) {
        if (d[i] > 0) {
            d[i]--;
            return;
        }
        d[i] = ION_INT_DIGIT_MASK;
    }
}

// Digit k counted from the least significant one; 0 beyond the array.
uint32_t digit_lsb(const uint32_t *d, int32_t len, int64_t k)
{
    return k < len ? d[len - 1 - k] : 0;
}

// Byte j of the magnitude counted from the least significant one.
BYTE mag_byte(const uint32_t *d, int32_t len, int64_t j)
{
    int64_t bit = j * 8;
    int64_t k = bit / ION_INT_BITS_PER_DIGIT;
    int shift = (int)(bit % ION_INT_BITS_PER_DIGIT);
    uint64_t v = digit_lsb(d, len, k) >> shift;
    // Fewer than 8 bits are left above shift in this digit, so the rest of the byte comes from the
    // low end of the next higher one.
    if (shift > ION_INT_BITS_PER_DIGIT - 8)
        v |= (uint64_t)digit_lsb(d, len, k + 1) << (ION_INT_BITS_PER_DIGIT - shift);
    return (BYTE)(v & 0xFF);
}

// ORs a value of at most 8 bits into the magnitude at bit position bit (from the
// least significant end).
void or_bits(uint32_t *d, int32_t len, int64_t bit, uint32_t value)
{
    // The target bits must still be zero, because ORing does not add. A value that crosses a digit
    // boundary is split, and parts beyond the array are dropped.
    int64_t k = bit / ION_INT_BITS_PER_DIGIT;
    int shift = (int)(bit % ION_INT_BITS_PER_DIGIT);
    uint64_t v = (uint64_t)value << shift;
    if (k < len) d[len - 1 - k] |= (uint32_t)(v & ION_INT_DIGIT_MASK);
    if ((v >> ION_INT_BITS_PER_DIGIT) && k + 1 < len)
        d[len - 2 - k] |= (uint32_t)(v >> ION_INT_BITS_PER_DIGIT);
}

int64_t digits_for_bits(int64_t bits)
{
    // Rounds up and leaves one spare digit when bits is an exact multiple of the digit width; 0
    // bits still give one digit.
    return bits / ION_INT_BITS_PER_DIGIT + 1;
}

void set_sign_from_magnitude(ION_INT *iint, int sign)
{
    // Zero gets signum 0 whatever sign was asked for, so "-0" is stored as plain 0.
    iint->_signum = first_nonzero(iint->_digits, iint->_len) == iint->_len ? 0 : sign;
}

// Loads big-endian bytes (inverted when asked) as the magnitude.
iERR load_bytes(ION_INT *iint, const BYTE *buf, SIZE n, bool invert)
{
    ION_CHECK(reserve(iint, digits_for_bits((int64_t)n * 8)));
    for (SIZE i = 0; i < n; i++) {
        BYTE b = invert ? (BYTE)~buf[i] : buf[i];
        // buf[0] is the most significant byte and lands at bit (n - 1) * 8. Zero bytes can be
        // skipped because reserve has cleared the digits.
        if (b) or_bits(iint->_digits, iint->_len, (int64_t)(n - 1 - i) * 8, b);
    }
    return IERR_OK;
}

iERR load_u128(ION_INT *iint, u128 mag, int64_t extra_digits)
{
    // Five digits take the 128-bit value; extra_digits leaves leading room for a caller that
    // multiplies afterwards. The sign stays 0 until the caller sets it.
    ION_CHECK(reserve(iint, 5 + extra_digits));
    for (int32_t i = iint->_len - 1; i >= 0 && mag; i--) {
        iint->_digits[i] = (uint32_t)(mag & ION_INT_DIGIT_MASK);
        mag >>= ION_INT_BITS_PER_DIGIT;
    }
    return IERR_OK;
}

int64_t char_length_of(const ION_INT *iint)
{
    int64_t bits = bit_length(iint->_digits, iint->_len);
    if (bits == 0) return 1;
    // An upper bound, not the exact length. The divisor is slightly below log2(10), so the error
    // is on the high side: 255 has 8 bits and gives 3, but 8 has 4 bits and gives 2.
    int64_t n = (int64_t)((double)bits / 3.32191780821918 + 1);
    if (iint->_signum < 0) n++;
    return n;
}

// A working copy of the significant digits (at least one): on the stack when they
// fit in a few words, else on the heap.
struct DigitCopy {
    // Short copies live inside the object and d then points into it. That is why copying is
    // deleted: a copied d would refer to the other object's array or be freed twice.
    uint32_t small[9];
    uint32_t *d = nullptr;
    int32_t n = 0;
    DigitCopy() = default;
    DigitCopy(const DigitCopy &) = delete;
    DigitCopy &operator=(const DigitCopy &) = delete;
    ~DigitCopy()
    {
        if (d != small) std::free(d);
    }
};

bool copy_significant(const ION_INT *iint, DigitCopy *copy)
{
    int32_t first = first_nonzero(iint->_digits, iint->_len);
    int32_t n = iint->_len - first;
    // For zero, keeps the last digit so that the copy is never empty.
    if (n == 0) n = 1, first = iint->_len - 1;
    // The division and borrow helpers overwrite their digits, so the const source needs this copy.
    copy->d = n <= 9 ? copy->small : (uint32_t *)std::malloc((size_t)n * sizeof(uint32_t));
    if (!copy->d) return false;
    std::memcpy(copy->d, iint->_digits + first, (size_t)n * sizeof(uint32_t));
    copy->n = n;
    return true;
}

decContext int_context()
{
    decContext ctx;
    // The decQuad defaults set no traps, so an overflow shows up as an infinite result that the
    // caller can test.
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    return ctx;
}

}  // namespace

// ---------------------------------------------------------------- records

iERR ion_int_alloc(hOWNER owner, ION_INT **p_iint)
{
    if (!p_iint) return ion_fail(IERR_INVALID_ARG);
    ION_INT *iint = owner ? (ION_INT *)ion_allocation_alloc_with_owner(owner, (SIZE)sizeof(ION_INT))
                          : (ION_INT *)std::malloc(sizeof(ION_INT));
    if (!iint) return ion_fail(IERR_NO_MEMORY);
    ion_int_init(iint, owner);
    // Must follow ion_int_init, which clears the flag. The flag makes ion_int_free release the
    // record itself as well as the digits.
    iint->_heap_record = owner ? FALSE : TRUE;
    *p_iint = iint;
    return IERR_OK;
}

// Frees only what came from malloc; memory from an owner is left to that owner. A record that was
// merely initialized survives as a null value and can be used again.
void ion_int_free(ION_INT *iint)
{
    if (!iint) return;
    if (!iint->_owner && iint->_digits) std::free(iint->_digits);
    iint->_digits = nullptr;
    iint->_len = 0;
    iint->_signum = 0;
    if (iint->_heap_record) std::free(iint);
}

// For a new record only: a digit array already held would be forgotten, not freed.
iERR ion_int_init(ION_INT *iint, hOWNER owner)
{
    if (!iint) return ion_fail(IERR_INVALID_ARG);
    iint->_owner = owner;
    iint->_signum = 0;
    iint->_len = 0;
    iint->_digits = nullptr;
    iint->_heap_record = FALSE;
    return IERR_OK;
}

iERR ion_int_is_null(const ION_INT *iint, BOOL *p_is_null)
{
    // Null and zero differ: a null record has no digit array, while zero has one whose digits are
    // all 0.
    if (!is_valid(iint) || !p_is_null) return ion_fail(IERR_INVALID_ARG);
    *p_is_null = iint->_digits ? FALSE : TRUE;
    return IERR_OK;
}

iERR ion_int_is_zero(const ION_INT *iint, BOOL *p_is_zero)
{
    if (!has_value(iint) || !p_is_zero) return ion_fail(IERR_INVALID_ARG);
    *p_is_zero = (iint->_signum == 0 || first_nonzero(iint->_digits, iint->_len) == iint->_len)
                     ? TRUE
                     : FALSE;
    return IERR_OK;
}

iERR ion_int_highest_bit_set(const ION_INT *iint, SIZE *p_pos)
{
    // The position counts from one and ignores the sign: 1 gives 1, 8 gives 4 and zero gives 0.
    if (!has_value(iint) || !p_pos) return ion_fail(IERR_INVALID_ARG);
    *p_pos = (SIZE)bit_length(iint->_digits, iint->_len);
    return IERR_OK;
}

iERR ion_int_signum(const ION_INT *iint, int32_t *p_signum)
{
    if (!has_value(iint) || !p_signum) return ion_fail(IERR_INVALID_ARG);
    *p_signum = iint->_signum;
    return IERR_OK;
}

// ---------------------------------------------------------------- text in

iERR ion_int_from_string(ION_INT *iint, const ION_STRING *p_str)
{
    if (!p_str || p_str->length < 0 || (!p_str->value && p_str->length > 0))
        return ion_fail(IERR_INVALID_ARG);
    return ion_int_from_chars(iint, (const char *)p_str->value, p_str->length);
}

// Accepts leading whitespace, one optional sign and then digits up to the limit; trailing
// whitespace is an error. The whole text is checked before reserve, so rejected text leaves the
// old value in place.
iERR ion_int_from_chars(ION_INT *iint, const char *p_chars, SIZE char_limit)
{
    if (!is_valid(iint) || char_limit < 0 || (!p_chars && char_limit > 0))
        return ion_fail(IERR_INVALID_ARG);
    SIZE pos = 0;
    while (pos < char_limit && is_space(p_chars[pos])) pos++;
    if (pos >= char_limit) return ion_fail(IERR_UNEXPECTED_TOKEN);
    int sign = 1;
    if (p_chars[pos] == '-' || p_chars[pos] == '+') {
        if (p_chars[pos] == '-') sign = -1;
        pos++;
        if (pos >= char_limit) return ion_fail(IERR_UNEXPECTED_TOKEN);
    }
    if (p_chars[pos] < '0' || p_chars[pos] > '9') return ion_fail(IERR_UNEXPECTED_TOKEN);
    // "0" alone passes, but "00" and "007" do not. A single leading zero as in "07" is not caught
    // by this test.
    if (p_chars[pos] == '0' && pos + 1 < char_limit && p_chars[pos + 1] == '0')
        return ion_fail(IERR_UNEXPECTED_TOKEN);
    for (SIZE i = pos; i < char_limit; i++)
        if (p_chars[i] < '0' || p_chars[i] > '9') return ion_fail(IERR_UNEXPECTED_TOKEN);

    int64_t n = char_limit - pos;
    // 3.35 bits per decimal digit is a little more than log2(10), so the array can hold any
    // n-digit number and mul_add never loses a carry.
    ION_CHECK(reserve(iint, ((int64_t)((double)n * 3.35 + 1) - 1) / ION_INT_BITS_PER_DIGIT + 1));
    // nine digits at a time
    while (pos < char_limit) {
        // The last chunk may be shorter, so factor grows with it. For 1234567890123 the first pass
        // loads 123456789, and the second multiplies by 10000 and adds 123.
        uint32_t chunk = 0, factor = 1;
        for (int k = 0; k < 9 && pos < char_limit; k++, pos++) {
            chunk = chunk * 10 + (uint32_t)(p_chars[pos] - '0');
            factor *= 10;
        }
        mul_add(iint->_digits, iint->_len, factor, chunk);
    }
    set_sign_from_magnitude(iint, sign);
    return IERR_OK;
}

iERR ion_int_from_hex_string(ION_INT *iint, const ION_STRING *p_str)
{
    if (!p_str || p_str->length < 0 || (!p_str->value && p_str->length > 0))
        return ion_fail(IERR_INVALID_ARG);
    return ion_int_from_hex_chars(iint, (const char *)p_str->value, p_str->length);
}

iERR ion_int_from_hex_chars(ION_INT *iint, const char *p_chars, SIZE char_limit)
{
    if (!is_valid(iint) || char_limit < 0 || (!p_chars && char_limit > 0))
        return ion_fail(IERR_INVALID_ARG);
    SIZE pos = 0;
    while (pos < char_limit && is_space(p_chars[pos])) pos++;
    int sign = 1;
    // Unlike the decimal reader, this one takes no plus sign. The 0x prefix and at least one digit
    // after it are required.
    if (pos < char_limit && p_chars[pos] == '-') {
        sign = -1;
        pos++;
    }
    if (pos + 1 >= char_limit || p_chars[pos] != '0' ||
        (p_chars[pos + 1] != 'x' && p_chars[pos + 1] != 'X'))
        return ion_fail(IERR_UNEXPECTED_TOKEN);
    pos += 2;
    if (pos >= char_limit) return ion_fail(IERR_UNEXPECTED_TOKEN);
    while (pos < char_limit && p_chars[pos] == '0') pos++;
    for (SIZE i = pos; i < char_limit; i++)
        if (hex_value(p_chars[i]) < 0) return ion_fail(IERR_UNEXPECTED_TOKEN);

    // Leading zeros are already skipped, so "0x000" arrives with n = 0, reserves one digit and
    // becomes zero.
    int64_t n = char_limit - pos;
    ION_CHECK(reserve(iint, digits_for_bits(n * 4)));
    // place each nibble at its bit position, least significant first
    for (int64_t j = 0; j < n; j++) {
        uint32_t v = (uint32_t)hex_value(p_chars[char_limit - 1 - j]);
        if (v) or_bits(iint->_digits, iint->_len, j * 4, v);
    }
    set_sign_from_magnitude(iint, sign);
    return IERR_OK;
}

// ---------------------------------------------------------------- bytes and numbers in

iERR ion_int_from_bytes(ION_INT *iint, const BYTE *buf, SIZE limit)
{
    // Reads big-endian two's complement. An empty buffer gives zero, not null.
    if (!is_valid(iint) || limit < 0 || (!buf && limit > 0)) return ion_fail(IERR_INVALID_ARG);
    if (limit > 0 && (buf[0] & 0x80)) {
        // Leading FF bytes only repeat the sign. The rest is inverted and one is added: FF 00
        // leaves 00, which becomes 255 and then 256, so the value is -256. FF alone leaves nothing
        // and ends as -1.
        SIZE start = 0;
        while (start < limit && buf[start] == 0xFF) start++;
        ION_CHECK(load_bytes(iint, buf + start, limit - start, true));
        add_one(iint->_digits, iint->_len);
        // The magnitude is at least 1 after add_one, so the sign needs no zero check.
        iint->_signum = -1;
        return IERR_OK;
    }
    SIZE start = 0;
    while (start < limit && buf[start] == 0) start++;
    ION_CHECK(load_bytes(iint, buf + start, limit - start, false));
    set_sign_from_magnitude(iint, 1);
    return IERR_OK;
}

iERR ion_int_from_abs_bytes(ION_INT *iint, const BYTE *buf, SIZE limit, BOOL is_negative)
{
    // The bytes are a plain magnitude and the sign comes separately: 80 means 128 here, but -128
    // in ion_int_from_bytes.
    if (!is_valid(iint) || limit < 0 || (!buf && limit > 0)) return ion_fail(IERR_INVALID_ARG);
    SIZE start = 0;
    while (start < limit && buf[start] == 0) start++;
    ION_CHECK(load_bytes(iint, buf + start, limit - start, false));
    set_sign_from_magnitude(iint, is_negative ? -1 : 1);
    return IERR_OK;
}

iERR ion_int_from_long(ION_INT *iint, int64_t value)
{
    if (!is_valid(iint)) return ion_fail(IERR_INVALID_ARG);
    // The magnitude is taken unsigned, so INT64_MIN loads as 2^63.
    ION_CHECK(load_u128(iint, ion_helpers_abs64(value), 0));
    set_sign_from_magnitude(iint, value < 0 ? -1 : 1);
    return IERR_OK;
}

iERR ion_int_from_decimal(ION_INT *iint, const decQuad *p_value)
{
    if (!is_valid(iint) || !p_value || !decQuadIsFinite(p_value)) return ion_fail(IERR_INVALID_ARG);
    u128 coef = 0;
    bool negative = decQuadGetCoefficient128(p_value, &coef) != 0;
    int32_t exponent = decQuadGetExponent(p_value);
    if (exponent < 0) {
        // integral only when the dropped digits are all zero
        for (; exponent < 0 && coef; exponent++) {
            // 1200E-2 loses two zeros and becomes 12, while 15E-1 is refused because a 5 would be
            // lost. This happens before the record is touched.
            if (coef % 10) return ion_fail(IERR_INVALID_ARG);
            coef /= 10;
        }
        exponent = 0;
    }
    // Four bits per power of ten is more than log2(10) needs, so the multiplications below stay
    // inside the array.
    int64_t extra = coef ? digits_for_bits((int64_t)exponent * 4) : 0;
    ION_CHECK(load_u128(iint, coef, extra));
    if (coef) {
        // Multiplies by at most 10^9 at a time, which still fits factor: exponent 20 is done as
        // 10^9, 10^9 and 10^2.
        for (int32_t e = exponent; e > 0; e -= 9) {
            uint32_t factor = 1;
            for (int k = 0; k < 9 && k < e; k++) factor *= 10;
            mul_add(iint->_digits, iint->_len, factor, 0);
        }
    }
    set_sign_from_magnitude(iint, negative ? -1 : 1);
    return IERR_OK;
}

// ---------------------------------------------------------------- text out

iERR ion_int_char_length(const ION_INT *iint, SIZE *p_len)
{
    // Reports the upper bound of char_length_of, without a NUL; the text written can be one
    // character shorter.
    if (!has_value(iint) || !p_len) return ion_fail(IERR_INVALID_ARG);
    *p_len = (SIZE)char_length_of(iint);
    return IERR_OK;
}

iERR ion_int_to_char(const ION_INT *iint, char *p_str, SIZE len, SIZE *p_written)
{
    if (!has_value(iint) || !p_str || !p_written || len < 0) return ion_fail(IERR_INVALID_ARG);
    int64_t needed = char_length_of(iint);
    // The estimate decides, not the real length: the value 8 needs len 2. In return, the loops
    // below need no bounds checks.
    if (len < needed) return ion_fail(IERR_BUFFER_TOO_SMALL);

    DigitCopy work;
    if (!copy_significant(iint, &work)) return ion_fail(IERR_NO_MEMORY);
    uint32_t *copy = work.d;
    int32_t n = work.n;
    SIZE out = 0;
    int32_t first = 0;
    // nine decimal digits per division, least significant first
    while (true) {
        while (first < n && copy[first] == 0) first++;
        if (first == n) break;
        uint32_t rem = div_small(copy + first, n - first, kBillion);
        // Inner groups must keep their zeros, and only the last one may stop early. 1000000005
        // gives remainder 5 padded to nine digits, then quotient 1 as a single digit.
        bool last = first_nonzero(copy + first, n - first) == n - first;
        for (int k = 0; k < 9 && (!last || rem); k++) {
            p_str[out++] = (char)('0' + rem % 10);
            rem /= 10;
        }
    }
    if (out == 0) p_str[out++] = '0';
    if (iint->_signum < 0 && !(out == 1 && p_str[0] == '0')) p_str[out++] = '-';
    // Digits and sign were produced backwards, so the text is reversed in place.
    for (SIZE i = 0, j = out - 1; i < j; i++, j--) {
        char t = p_str[i];
        p_str[i] = p_str[j];
        p_str[j] = t;
    }
    // The NUL is written only when there is room, and *p_written does not count it. Callers that
    // need a terminated string must pass one byte more than the estimated length.
    if (out < len) p_str[out] = '\0';
    *p_written = out;
    return IERR_OK;
}

iERR ion_int_to_string(const ION_INT *iint, hOWNER owner, ION_STRING *p_str)
{
    if (!has_value(iint) || !p_str) return ion_fail(IERR_INVALID_ARG);
    // One extra byte makes sure that ion_int_to_char adds the NUL. Without an owner, the buffer
    // comes from malloc and whoever holds the string has to free it.
    SIZE size = (SIZE)char_length_of(iint) + 1;
    char *buf = owner ? (char *)ion_allocation_alloc_with_owner(owner, size) : (char *)std::malloc((size_t)size);
    if (!buf) return ion_fail(IERR_NO_MEMORY);
    SIZE written = 0;
    iERR err = ion_int_to_char(iint, buf, size, &written);
    if (err) {
        if (!owner) std::free(buf);
        return ion_fail(err);
    }
    p_str->value = (BYTE *)buf;
    p_str->length = written;
    return IERR_OK;
}

// ---------------------------------------------------------------- bytes out

iERR ion_int_byte_length(const ION_INT *iint, SIZE *p_byte_length)
{
    if (!has_value(iint) || !p_byte_length) return ion_fail(IERR_INVALID_ARG);
    // Keeps room for a sign bit: 127 has 7 bits and gives 1, while 128 has 8 and gives 2. For
    // negative values this is an upper bound: -128 also gives 2, but ion_int_to_bytes writes the
    // single byte 80.
    int64_t bits = bit_length(iint->_digits, iint->_len);
    *p_byte_length = bits == 0 ? 1 : (SIZE)(bits / 8 + 1);
    return IERR_OK;
}

iERR ion_int_to_bytes(const ION_INT *iint, SIZE starting_int_byte_offset, BYTE *buffer,
                      SIZE buffer_length, SIZE *bytes_written)
{
    // Writes big-endian two's complement from the given byte offset, so a long value can be
    // fetched in pieces. A short buffer is not an error, and an offset at or past the end gives 0
    // bytes.
    if (!has_value(iint) || !buffer || !bytes_written || starting_int_byte_offset < 0 ||
        buffer_length < 0)
        return ion_fail(IERR_INVALID_ARG);
    *bytes_written = 0;
    if (iint->_signum >= 0) {
        int64_t bits = bit_length(iint->_digits, iint->_len);
        // a set top bit needs a leading 00; zero is the single byte 00
        int64_t total = bits / 8 + 1;
        SIZE count = 0;
        for (int64_t i = starting_int_byte_offset; i < total && count < buffer_length; i++)
            buffer[count++] = mag_byte(iint->_digits, iint->_len, total - 1 - i);
        *bytes_written = count;
        return IERR_OK;
    }
    // negative: the inverted bits of magnitude - 1
    DigitCopy copy;
    if (!copy_significant(iint, &copy)) return ion_fail(IERR_NO_MEMORY);
    sub_one(copy.d, copy.n);
    // For -256 the reduced magnitude is 255 with 8 bits, so two bytes, 00 FF, are inverted to FF
    // 00. For -1 it is 0, which gives one byte, FF.
    int64_t total = bit_length(copy.d, copy.n) / 8 + 1;
    SIZE count = 0;
    for (int64_t i = starting_int_byte_offset; i < total && count < buffer_length; i++)
        buffer[count++] = (BYTE)~mag_byte(copy.d, copy.n, total - 1 - i);
    *bytes_written = count;
    return IERR_OK;
}

iERR ion_int_abs_bytes_length(const ION_INT *iint, SIZE *p_byte_length)
{
    if (!has_value(iint) || !p_byte_length) return ion_fail(IERR_INVALID_ARG);
    // No sign bit is kept, so 255 takes one byte and 256 takes two; zero still takes one.
    int64_t bits = bit_length(iint->_digits, iint->_len);
    *p_byte_length = bits == 0 ? 1 : (SIZE)((bits - 1) / 8 + 1);
    return IERR_OK;
}

iERR ion_int_to_abs_bytes(const ION_INT *iint, SIZE starting_int_byte_offset, BYTE *buffer,
                          SIZE buffer_length, SIZE *bytes_written)
{
    if (!has_value(iint) || !buffer || !bytes_written || starting_int_byte_offset < 0 ||
        buffer_length < 0)
        return ion_fail(IERR_INVALID_ARG);
    // Same offset rule as ion_int_to_bytes, but the sign is dropped: the caller has to store it
    // separately.
    int64_t bits = bit_length(iint->_digits, iint->_len);
    int64_t total = bits == 0 ? 1 : (bits - 1) / 8 + 1;
    SIZE count = 0;
    for (int64_t i = starting_int_byte_offset; i < total && count < buffer_length; i++)
        buffer[count++] = mag_byte(iint->_digits, iint->_len, total - 1 - i);
    *bytes_written = count;
    return IERR_OK;
}

// ---------------------------------------------------------------- machine numbers out

iERR ion_int_to_int64(const ION_INT *iint, int64_t *p_int64)
{
    if (!has_value(iint) || !p_int64) return ion_fail(IERR_INVALID_ARG);
    // Up to 64 bits pass here, so that -2^63 gets through; the helper called at the end refuses
    // other magnitudes of 2^63 or more.
    if (bit_length(iint->_digits, iint->_len) > 64) return ion_fail(IERR_NUMERIC_OVERFLOW);
    uint64_t mag = 0;
    // Starts with the highest of the three digits; digit_lsb supplies 0 for those a short array
    // lacks.
    for (int k = 2; k >= 0; k--) mag = (mag << ION_INT_BITS_PER_DIGIT) | digit_lsb(iint->_digits, iint->_len, k);
    return ion_helpers_int64_from_magnitude(mag, iint->_signum < 0, p_int64);
}

iERR ion_int_to_int32(const ION_INT *iint, int32_t *p_int32)
{
    if (!has_value(iint) || !p_int32) return ion_fail(IERR_INVALID_ARG);
    int64_t v = 0;
    // Goes through a local 64-bit value, so *p_int32 is written only after the range check.
    iERR err = ion_int_to_int64(iint, &v);
    if (err) return ion_fail(err);
    if (v < INT32_MIN || v > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_int32 = (int32_t)v;
    return IERR_OK;
}

iERR ion_int_to_decimal(const ION_INT *iint, decQuad *p_quad)
{
    if (!has_value(iint) || !p_quad) return ion_fail(IERR_INVALID_ARG);
    decContext ctx = int_context();
    int32_t sign = iint->_signum < 0 ? (int32_t)DECFLOAT_Sign : 0;
    int64_t bits = bit_length(iint->_digits, iint->_len);
    decQuad result;
    if (bits <= 128) {
        u128 mag = 0;
        for (int k = 4; k >= 0; k--) mag = (mag << ION_INT_BITS_PER_DIGIT) | digit_lsb(iint->_digits, iint->_len, k);
        decQuadFromCoefficient128(&result, 0, mag, sign, &ctx);
    } else {
        // through the exact decimal text, so the value is rounded once
        int64_t size = char_length_of(iint) + 1;
        char *text = (char *)std::malloc((size_t)size);
        if (!text) return ion_fail(IERR_NO_MEMORY);
        SIZE written = 0;
        iERR err = ion_int_to_char(iint, text, (SIZE)size, &written);
        if (!err) decQuadFromString(&result, text, &ctx);
        std::free(text);
        if (err) return ion_fail(err);
    }
    // A value too large for decQuad has become infinite by now and is reported as overflow,
    // leaving *p_quad unchanged.
    if (!decQuadIsFinite(&result)) return ion_fail(IERR_NUMERIC_OVERFLOW);
    *p_quad = result;
    return IERR_OK;
}
