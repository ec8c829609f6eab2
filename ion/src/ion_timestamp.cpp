// Ion timestamps.
#include <cstring>

#include "ion_binary.h"
#include "ion_errors_internal.h"
#include "ion_stream_impl.h"
#include "ion_timestamp.h"

namespace {

// Builds, converts and compares timestamps kept as calendar fields, a precision and an optional
// offset. The low seven bits of precision say how far the record reaches, 0 meaning a null
// timestamp, and ION_TT_BIT_TZ tells whether tz_offset is known. The init functions, the parser
// and the binary reader check values before storing them, with 1 for month and day and 0 for times
// past the precision. Fields are in local time; seconds_of subtracts the offset to get the instant
// that conversion to seconds and equality work on.
typedef unsigned __int128 u128;

const int64_t kSecondsPerDay = 86400;
// In minutes: 23 * 60 + 59, so offsets run from -23:59 to +23:59.
const int kMaxOffset = 1439;
// Limits the digits the parser accepts after the point and sizes the buffer it copies them into.
const SIZE kMaxFractionDigits = 41;

bool is_leap(int year)
{
    // 2000 is a leap year through the 400 rule, while 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A bad month gives 0 days, so every day number then fails the check in in_range, and kDays is
    // not read out of bounds.
    if (month < 1 || month > 12) return 0;
    return (month == 2 && is_leap(year)) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d)
{
    // Counts years from March, so January and February belong to the year before and the leap day
    // falls at the very end of a year.
    y -= m <= 2;
    // Rounds the 400-year era down for negative years too: -1 gives -400 / 400 = -1, where plain
    // division would give 0.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. The month becomes 0 for March up to 11 for February,
    // and the formula adds up the 31 and 30 day months: 1 January has month 10, so (1530 + 2) / 5
    // = 306.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For 1970-01-01
    // itself, era 4 and day 135080 of the era give 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, through the same March-based eras. Day 0 becomes 719468, which
// is era 4, day 135080, year 369 of the era, day 306 and month index 10, so 1970-01-01.
void civil_from_days(int64_t z, int64_t *p_y, int *p_m, int *p_d)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The divisions take out the leap days before dividing by 365; the last term keeps the final
    // day of an era from spilling into a year 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *p_d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *p_m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *p_y = yoe + era * 400 + (*p_m <= 2);
}

// Rounds towards minus infinity, where C++ division rounds towards zero. One second before 1970 is
// then day -1, not day 0.
int64_t floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

bool is_precision(int p)
{
    return p == ION_TS_YEAR || p == ION_TS_MONTH || p == ION_TS_DAY || p == ION_TS_MIN || p == ION_TS_SEC ||
           p == ION_TS_FRAC;
}

// A fraction of a second: finite, unsigned, a negative exponent and below 1
// (so 0d0, whose binary body would be empty, is refused).
bool fraction_ok(const decQuad *f)
{
    if (!decQuadIsFinite(f) || decQuadIsSigned(f)) return false;
    int32_t exponent = decQuadGetExponent(f);
    if (exponent >= 0) return false;
    if (exponent <= -34) return true;  // every coefficient is below 10^34
    u128 coef = 0;
    decQuadGetCoefficient128(f, &coef);
    // At most 33 rounds are left here, and 10^33 fits in 128 bits. For 0.25 the coefficient 25 is
    // below 100 and passes; for 1.25 the coefficient 125 is not.
    u128 limit = 1;
    for (int32_t i = 0; i < -exponent; i++) limit *= 10;
    return coef < limit;
}

void reset(ION_TIMESTAMP *t)
{
    std::memset(t, 0, sizeof *t);
    // Sets the fraction to a proper decimal zero, which the all-zero bytes from memset are not
    // relied on to be.
    decQuadZero(&t->fraction);
}

// Fields past the precision take their defaults.
void set_fields(ION_TIMESTAMP *t, int precision, int year, int month, int day, int hours, int minutes,
                int seconds)
{
    // Clears the whole record, offset and fraction included, so callers that want either must set
    // it after this call.
    reset(t);
    t->precision = (uint8_t)precision;
    t->year = (uint16_t)year;
    t->month = (uint16_t)((precision & ION_TT_BIT_MONTH) ? month : 1);
    t->day = (uint16_t)((precision & ION_TT_BIT_DAY) ? day : 1);
    t->hours = (uint16_t)((precision & ION_TT_BIT_MIN) ? hours : 0);
    t->minutes = (uint16_t)((precision & ION_TT_BIT_MIN) ? minutes : 0);
    t->seconds = (uint16_t)((precision & ION_TT_BIT_SEC) ? seconds : 0);
}

// Checks only the fields the precision includes, apart from the year, which is required in 1 to
// 9999. The month test comes before the day test, whose limit depends on month and year: day 29
// passes for February 2024 but not for 2023.
bool in_range(int year, int month, int day, int hours, int minutes, int seconds, int precision)
{
    if (year < 1 || year > 9999) return false;
    if ((precision & ION_TT_BIT_MONTH) && (month < 1 || month > 12)) return false;
    if ((precision & ION_TT_BIT_DAY) && (day < 1 || day > days_in_month(year, month))) return false;
    if ((precision & ION_TT_BIT_MIN) && (hours < 0 || hours > 24 || minutes < 0 || minutes > 59)) return false;
    if ((precision & ION_TT_BIT_SEC) && (seconds < 0 || seconds > 59)) return false;
    return true;
}

// The checks of the init functions, on every field the precision includes.
bool fields_ok(const ION_TIMESTAMP *t)
{
    // The offset flag is masked off because is_precision compares whole values. A null record has
    // precision 0 and is refused, so functions that call this accept only real timestamps.
    int p = t->precision & 0x7F;
    if (!is_precision(p)) return false;
    if (!in_range(t->year, t->month, t->day, t->hours, t->minutes, t->seconds, p)) return false;
    if ((p & ION_TT_BIT_FRAC) && !fraction_ok(&t->fraction)) return false;
    if ((t->precision & ION_TT_BIT_TZ) && (t->tz_offset < -kMaxOffset || t->tz_offset > kMaxOffset)) return false;
    return true;
}

iERR init_to(ION_TIMESTAMP *t, int precision, int year, int month, int day, int hours, int minutes, int seconds)
{
    if (!t) return ion_fail(IERR_INVALID_ARG);
    // Tested before anything is stored, so a refused date leaves the caller's record as it was.
    if (!in_range(year, month, day, hours, minutes, seconds, precision)) return ion_fail(IERR_INVALID_ARG);
    set_fields(t, precision, year, month, day, hours, minutes, seconds);
    return IERR_OK;
}

// Fields of a valid record taken as UTC, offset applied.
int64_t seconds_of(const ION_TIMESTAMP *t)
{
    // Fields past the precision are not read; a year-only record stands for 1 January at 00:00:00.
    int p = t->precision & 0x7F;
    int month = (p & ION_TT_BIT_MONTH) ? t->month : 1;
    int day = (p & ION_TT_BIT_DAY) ? t->day : 1;
    int64_t s = days_from_civil(t->year, month, day) * kSecondsPerDay;
    if (p & ION_TT_BIT_MIN) s += (int64_t)t->hours * 3600 + (int64_t)t->minutes * 60;
    if (p & ION_TT_BIT_SEC) s += t->seconds;
    // Local time minus offset gives UTC: 1970-01-01T01:00+01:00 is 3600 - 60 * 60 = 0.
    if (t->precision & ION_TT_BIT_TZ) s -= (int64_t)t->tz_offset * 60;
    return s;
}

// Serves the calls that need a decimal context when the caller passed none. It is set up for the
// 34 digits of a decQuad.
decContext default_context()
{
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    return ctx;
}

// ---- text

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters that may directly follow a timestamp in a longer text.
bool is_terminator(char c)
{
    return std::strchr("\t\n\r \"'(),/[]{}", c) != nullptr;  // NUL included
}

// Fixed-count digits at *pos.
bool read_digits(const char *s, SIZE len, SIZE *pos, int count, int *p_value)
{
    // The length test comes first, so nothing past the end is read. On failure neither *pos nor
    // *p_value is changed.
    if (len - *pos < count) return false;
    int v = 0;
    for (int i = 0; i < count; i++) {
        char c = s[*pos + i];
        if (!is_digit(c)) return false;
        v = v * 10 + (c - '0');
    }
    *pos += count;
    *p_value = v;
    return true;
}

// Gives false at the end of the text, which spares callers a separate bounds test.
bool peek(const char *s, SIZE len, SIZE pos, char c)
{
    return pos < len && s[pos] == c;
}

// Writes characters while room is left; the NUL needs room too.
struct TextOut {
    char *buf;
    SIZE size;
    SIZE len = 0;
    bool ok = true;
    void put(char c)
    {
        // Once ok is false it stays false, so a later character cannot slip in after a dropped
        // one. With size 5, four characters are stored and the fifth is refused.
        if (len + 1 >= size) ok = false;  // keep a place for the NUL
        if (ok) buf[len++] = c;
    }
    void put(const char *s)
    {
        while (*s) put(*s++);
    }
    // Fills from the right, so 7 with count 2 gives "07". The value must not be negative and count
    // can be at most 8; a value with more digits would lose its leading ones, which is why
    // ion_timestamp_to_string checks the ranges first.
    void digits(int v, int count)
    {
        char tmp[8];
        for (int i = count - 1; i >= 0; i--, v /= 10) tmp[i] = (char)('0' + v % 10);
        for (int i = 0; i < count; i++) put(tmp[i]);
    }
};

// A fraction's digits after the point: leading zeros, then the coefficient's significant
// digits, whatever the exponent (decQuadToString would print 1E-7 for 0.0000001).
// 10 unless the fraction is a finite value in [0, 1).
struct FractionDigits {
    int64_t leading_zeros = 0;
    char digits[DECQUAD_Pmax];
    int count = 0;
};

// Works out the digits from the coefficient and the exponent. For 0.0000001 the coefficient is 1
// and the exponent -7, so one significant digit in 7 places leaves 6 leading zeros.
iERR fraction_digits(const decQuad *fraction, FractionDigits *f)
{
    if (!decQuadIsFinite(fraction)) return ion_fail(IERR_INVALID_TIMESTAMP);
    uint8_t bcd[DECQUAD_Pmax];
    decQuadGetCoefficient(fraction, bcd);
    int first = 0;
    while (first < DECQUAD_Pmax && bcd[first] == 0) first++;
    int significant = DECQUAD_Pmax - first;
    int64_t places = -(int64_t)decQuadGetExponent(fraction);
    // Fewer places than significant digits means a value of 1 or more: 1.5 has 2 digits and 1
    // place. Zeros skip this test, since significant is 0 for them.
    if (significant > 0 && (decQuadIsSigned(fraction) || places < significant))
        return ion_fail(IERR_INVALID_TIMESTAMP);
    f->count = 0;
    f->leading_zeros = 0;
    if (places <= 0) return IERR_OK;  // a zero without places
    // A zero keeps its places as zeros: 0.00 has no significant digits and 2 places, so two
    // leading zeros and a count of 0.
    f->leading_zeros = places - significant;
    for (int i = first; i < DECQUAD_Pmax; i++) f->digits[f->count++] = (char)('0' + bcd[i]);
    return IERR_OK;
}

// ---- binary body reading

struct BodyIn {
    ION_STREAM *stream;
    SIZE remaining;
    // One byte of the body; past the body or the stream's end gives 34.
    iERR next(int *p_c)
    {
        // Keeps a field from running into the value that follows this body in the stream.
        if (remaining <= 0) return ion_fail(IERR_INVALID_BINARY);
        if (stream->_curr < stream->_limit) {
            *p_c = *stream->_curr++;
            remaining--;
            return IERR_OK;
        }
        // The buffered bytes are used up, so the stream has to supply more; a negative result
        // means its end came before the body's.
        ION_CHECK(ion_stream_read_byte(stream, p_c));
        if (*p_c < 0) return ion_fail(IERR_INVALID_BINARY);
        remaining--;
        return IERR_OK;
    }
    // A VarUInt or VarInt of one or two bytes: the value bits (the first byte's under
    // first_mask); *p_first gets the first byte for its sign bit.
    iERR short_var(int first_mask, int *p_first, int *p_value)
    {
        int c = 0;
        ION_CHECK(next(&c));
        *p_first = c;
        // The mask drops the end flag 0x80 and, for a signed value, also the sign bit 0x40.
        int v = c & first_mask;
        if (!(c & 0x80)) {
            ION_CHECK(next(&c));
            // The end flag must be on the second byte at the latest, which leaves room for 14
            // value bits. The year 2024 is 0F E8: 15 * 128 + 104.
            if (!(c & 0x80)) return ion_fail(IERR_INVALID_BINARY);
            v = (v << 7) | (c & 0x7F);
        }
        *p_value = v;
        return IERR_OK;
    }
    // A field of one byte: its low seven bits, the end flag required.
    iERR field(uint16_t *p_value)
    {
        int c = 0;
        ION_CHECK(next(&c));
        // Months, days, hours, minutes and seconds are all below 128, so one byte is enough and a
        // longer form is refused.
        if (!(c & 0x80)) return ion_fail(IERR_INVALID_BINARY);
        *p_value = (uint16_t)(c & 0x7F);
        return IERR_OK;
    }
};

}  // namespace

// ---------------------------------------------------------------- construction

iERR ion_timestamp_initialize(ION_TIMESTAMP *ptime)
{
    // Leaves precision 0, the state that ion_timestamp_to_string prints as null.timestamp.
    if (!ptime) return ion_fail(IERR_INVALID_ARG);
    reset(ptime);
    return IERR_OK;
}

iERR ion_timestamp_get_precision(const ION_TIMESTAMP *ptime, int *precision)
{
    if (!ptime || !precision) return ion_fail(IERR_INVALID_ARG);
    *precision = ptime->precision & 0x7F;
    return IERR_OK;
}

iERR ion_timestamp_init_year(ION_TIMESTAMP *ptime, int year)
{
    // The arguments after the year are placeholders: with this precision in_range ignores them and
    // set_fields puts in its defaults. The other short forms work the same way.
    return init_to(ptime, ION_TS_YEAR, year, 1, 1, 0, 0, 0);
}

iERR ion_timestamp_init_month(ION_TIMESTAMP *ptime, int year, int month)
{
    return init_to(ptime, ION_TS_MONTH, year, month, 1, 0, 0, 0);
}

iERR ion_timestamp_init_day(ION_TIMESTAMP *ptime, int year, int month, int day)
{
    return init_to(ptime, ION_TS_DAY, year, month, day, 0, 0, 0);
}

iERR ion_timestamp_init_minute(ION_TIMESTAMP *ptime, int year, int month, int day, int hours, int minutes)
{
    return init_to(ptime, ION_TS_MIN, year, month, day, hours, minutes, 0);
}

iERR ion_timestamp_init_second(ION_TIMESTAMP *ptime, int year, int month, int day, int hours, int minutes,
                               int seconds)
{
    return init_to(ptime, ION_TS_SEC, year, month, day, hours, minutes, seconds);
}

iERR ion_timestamp_init_fraction(ION_TIMESTAMP *ptime, int year, int month, int day, int hours, int minutes,
                                 int seconds, const decQuad *p_fraction)
{
    // Without a fraction the result has second precision, the same as from
    // ion_timestamp_init_second.
    if (!p_fraction) return init_to(ptime, ION_TS_SEC, year, month, day, hours, minutes, seconds);
    if (!ptime) return ion_fail(IERR_INVALID_ARG);
    if (!in_range(year, month, day, hours, minutes, seconds, ION_TS_FRAC) || !fraction_ok(p_fraction))
        return ion_fail(IERR_INVALID_ARG);
    set_fields(ptime, ION_TS_FRAC, year, month, day, hours, minutes, seconds);
    // Has to follow set_fields, which resets the fraction to zero.
    ptime->fraction = *p_fraction;
    return IERR_OK;
}

iERR ion_timestamp_init_from_seconds(ION_TIMESTAMP *ptime, int64_t seconds)
{
    if (!ptime) return ion_fail(IERR_INVALID_ARG);
    // The limits are the first second of year 1 and the last second of year 9999, so the year
    // found below fits the range in_range demands.
    const int64_t lowest = days_from_civil(1, 1, 1) * kSecondsPerDay;
    const int64_t highest = days_from_civil(10000, 1, 1) * kSecondsPerDay - 1;
    if (seconds < lowest || seconds > highest) return ion_fail(IERR_INVALID_ARG);
    // Rounding down keeps rest in 0 to 86399 for times before 1970. For -1 the day is -1 and rest
    // is 86399, which gives 1969-12-31T23:59:59.
    int64_t days = floor_div(seconds, kSecondsPerDay);
    int64_t rest = seconds - days * kSecondsPerDay;
    int64_t year = 0;
    int month = 0, day = 0;
    civil_from_days(days, &year, &month, &day);
    // The fields are in UTC, but no offset flag is set, so the record reads as having an unknown
    // offset.
    set_fields(ptime, ION_TS_SEC, (int)year, month, day, (int)(rest / 3600), (int)(rest / 60 % 60),
               (int)(rest % 60));
    return IERR_OK;
}

// ---------------------------------------------------------------- offsets and fields

iERR ion_timestamp_has_local_offset(const ION_TIMESTAMP *ptime, BOOL *p_has_local_offset)
{
    if (!ptime || !p_has_local_offset) return ion_fail(IERR_INVALID_ARG);
    *p_has_local_offset = (ptime->precision & ION_TT_BIT_TZ) ? TRUE : FALSE;
    return IERR_OK;
}

// Gives 0 both for UTC and for an unknown offset; ion_timestamp_has_local_offset tells the two
// apart.
iERR ion_timestamp_get_local_offset(const ION_TIMESTAMP *ptime, int *p_offset_minutes)
{
    if (!ptime || !p_offset_minutes) return ion_fail(IERR_INVALID_ARG);
    *p_offset_minutes = (ptime->precision & ION_TT_BIT_TZ) ? ptime->tz_offset : 0;
    return IERR_OK;
}

// The calendar fields are not shifted, so the instant changes: going from offset 0 to 60 lowers
// the result of ion_timestamp_to_seconds by 3600. An offset of 0 is still recorded as known.
iERR ion_timestamp_set_local_offset(ION_TIMESTAMP *ptime, int offset_minutes)
{
    if (!ptime || offset_minutes < -kMaxOffset || offset_minutes > kMaxOffset) return ion_fail(IERR_INVALID_ARG);
    ptime->tz_offset = (int16_t)offset_minutes;
    ptime->precision |= ION_TT_BIT_TZ;
    return IERR_OK;
}

iERR ion_timestamp_unset_local_offset(ION_TIMESTAMP *ptime)
{
    if (!ptime) return ion_fail(IERR_INVALID_ARG);
    ptime->tz_offset = 0;
    ptime->precision &= (uint8_t)~ION_TT_BIT_TZ;
    return IERR_OK;
}

// Backs all the shorter getters. Null outputs are skipped, and the values are copied without a
// check, so fields past the precision show whatever default the record holds;
// ion_timestamp_get_precision tells which ones count.
iERR ion_timestamp_get_to_fraction(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day,
                                   int *p_hours, int *p_minutes, int *p_seconds, decQuad *p_fraction)
{
    if (!ptime) return ion_fail(IERR_INVALID_ARG);
    if (p_year) *p_year = ptime->year;
    if (p_month) *p_month = ptime->month;
    if (p_day) *p_day = ptime->day;
    if (p_hours) *p_hours = ptime->hours;
    if (p_minutes) *p_minutes = ptime->minutes;
    if (p_seconds) *p_seconds = ptime->seconds;
    if (p_fraction) *p_fraction = ptime->fraction;
    return IERR_OK;
}

iERR ion_timestamp_get_to_year(const ION_TIMESTAMP *ptime, int *p_year)
{
    // A finer record is not an error here: the parts that were not asked for are simply not
    // returned.
    return ion_timestamp_get_to_fraction(ptime, p_year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

iERR ion_timestamp_get_to_month(const ION_TIMESTAMP *ptime, int *p_year, int *p_month)
{
    return ion_timestamp_get_to_fraction(ptime, p_year, p_month, nullptr, nullptr, nullptr, nullptr, nullptr);
}

iERR ion_timestamp_get_to_day(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day)
{
    return ion_timestamp_get_to_fraction(ptime, p_year, p_month, p_day, nullptr, nullptr, nullptr, nullptr);
}

iERR ion_timestamp_get_to_minute(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day,
                                 int *p_hours, int *p_minutes)
{
    return ion_timestamp_get_to_fraction(ptime, p_year, p_month, p_day, p_hours, p_minutes, nullptr, nullptr);
}

iERR ion_timestamp_get_to_second(const ION_TIMESTAMP *ptime, int *p_year, int *p_month, int *p_day,
                                 int *p_hours, int *p_minutes, int *p_seconds)
{
    return ion_timestamp_get_to_fraction(ptime, p_year, p_month, p_day, p_hours, p_minutes, p_seconds, nullptr);
}

// ---------------------------------------------------------------- seconds and equality

iERR ion_timestamp_to_seconds(const ION_TIMESTAMP *ptime, int64_t *p_seconds)
{
    if (!ptime || !p_seconds) return ion_fail(IERR_INVALID_ARG);
    // Refuses null and out-of-range records, so seconds_of can rely on valid fields. The fraction
    // is not part of the result.
    if (!fields_ok(ptime)) return ion_fail(IERR_INVALID_TIMESTAMP);
    *p_seconds = seconds_of(ptime);
    return IERR_OK;
}

iERR ion_timestamp_equals(const ION_TIMESTAMP *ptime1, const ION_TIMESTAMP *ptime2, BOOL *is_equal,
                          decContext *pcontext)
{
    if (!ptime1 || !ptime2 || !is_equal) return ion_fail(IERR_INVALID_ARG);
    // The same record equals itself without being checked, even when it is null. Two separate null
    // records fail in ion_timestamp_to_seconds instead.
    if (ptime1 == ptime2) {
        *is_equal = TRUE;
        return IERR_OK;
    }
    *is_equal = FALSE;
    int p = ptime1->precision & 0x7F;
    // Precision has to match, so 2020T and 2020-01T differ although both start at the same second.
    if (p != (ptime2->precision & 0x7F)) return IERR_OK;
    int64_t s1 = 0, s2 = 0;
    ION_CHECK(ion_timestamp_to_seconds(ptime1, &s1));
    ION_CHECK(ion_timestamp_to_seconds(ptime2, &s2));
    // Comparing instants makes 12:00+01:00 equal to 11:00Z. An unknown offset counts as 0 here, so
    // 11:00-00:00 equals 11:00Z as well.
    if (s1 != s2) return IERR_OK;
    if (p & ION_TT_BIT_FRAC) {
        decContext local = default_context();
        decQuad cmp;
        // Compares by value, so 0.5 and 0.50 are equal despite their different exponents.
        decQuadCompare(&cmp, &ptime1->fraction, &ptime2->fraction, pcontext ? pcontext : &local);
        if (!decQuadIsZero(&cmp)) return IERR_OK;
    }
    *is_equal = TRUE;
    return IERR_OK;
}

// ---------------------------------------------------------------- text

iERR ion_timestamp_parse(ION_TIMESTAMP *ptime, const char *buffer, SIZE length, SIZE *p_chars_used,
                         decContext *pcontext)
{
    if (!ptime || !buffer || length < 0) return ion_fail(IERR_INVALID_ARG);
    // a NUL ends the text
    SIZE len = 0;
    while (len < length && buffer[len]) len++;
    const char *s = buffer;
    SIZE pos = 0;

    // No other accepted text starts with n, so from here it is either null.timestamp or an error.
    // "null.timestamp," is accepted, but "null.timestamps" is not, because s does not end the
    // word.
    if (len > 0 && s[0] == 'n') {
        const char kNull[] = "null.timestamp";
        const SIZE n = (SIZE)sizeof kNull - 1;
        if (len < n || std::memcmp(s, kNull, (size_t)n) != 0 || (n < len && !is_terminator(s[n])))
            return ion_fail(IERR_INVALID_TIMESTAMP);
        reset(ptime);
        if (p_chars_used) *p_chars_used = n;
        return IERR_OK;
    }

    // Everything is collected in a local record and copied out at the end, so a failed parse
    // leaves *ptime unchanged.
    ION_TIMESTAMP t;
    reset(&t);
    int year = 0, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0;
    int precision = ION_TS_YEAR;
    // Four digits alone are not a timestamp; a T or a hyphen has to follow, so 2020T passes and
    // 2020 does not.
    if (!read_digits(s, len, &pos, 4, &year) || pos >= len) return ion_fail(IERR_INVALID_TIMESTAMP);
    bool date_done = false;  // a "T" closed a year or month timestamp
    if (s[pos] == 'T') {
        pos++;
        date_done = true;
    } else if (s[pos] == '-') {
        pos++;
        if (!read_digits(s, len, &pos, 2, &month)) return ion_fail(IERR_INVALID_TIMESTAMP);
        precision = ION_TS_MONTH;
        if (peek(s, len, pos, 'T')) {
            pos++;
            date_done = true;
        } else if (peek(s, len, pos, '-')) {
            pos++;
            if (!read_digits(s, len, &pos, 2, &day)) return ion_fail(IERR_INVALID_TIMESTAMP);
            precision = ION_TS_DAY;
        } else {
            // Year and month need a closing T: 2020-02T is accepted, 2020-02 is not.
            return ion_fail(IERR_INVALID_TIMESTAMP);
        }
    } else {
        return ion_fail(IERR_INVALID_TIMESTAMP);
    }

    bool has_offset = false;
    int offset = 0;
    if (!date_done) {
        if (peek(s, len, pos, 'T')) {
            pos++;
            // The T may also end a plain date, as in 2020-02-03T, which keeps day precision.
            if (pos < len && is_digit(s[pos])) {
                if (!read_digits(s, len, &pos, 2, &hours) || !peek(s, len, pos, ':'))
                    return ion_fail(IERR_INVALID_TIMESTAMP);
                pos++;
                if (!read_digits(s, len, &pos, 2, &minutes)) return ion_fail(IERR_INVALID_TIMESTAMP);
                precision = ION_TS_MIN;
                if (peek(s, len, pos, ':')) {
                    pos++;
                    if (!read_digits(s, len, &pos, 2, &seconds)) return ion_fail(IERR_INVALID_TIMESTAMP);
                    precision = ION_TS_SEC;
                    if (peek(s, len, pos, '.')) {
                        pos++;
                        SIZE start = pos;
                        while (pos < len && is_digit(s[pos])) pos++;
                        SIZE count = pos - start;
                        if (count == 0 || count > kMaxFractionDigits) return ion_fail(IERR_INVALID_TIMESTAMP);
                        // Room for "0.", the longest digit run allowed above and the NUL. The
                        // leading 0 turns the digits into a fraction, so "25" becomes 0.25.
                        char text[2 + kMaxFractionDigits + 1] = "0.";
                        std::memcpy(text + 2, s + start, (size_t)count);
                        text[2 + count] = '\0';
                        decContext local = default_context();
                        // A decQuad holds 34 digits, so longer input is rounded. With the default
                        // context 35 nines round up to 1, which fields_ok refuses at the end.
                        decQuadFromString(&t.fraction, text, pcontext ? pcontext : &local);
                        precision = ION_TS_FRAC;
                    }
                }
            }
        }
        // offset
        if (peek(s, len, pos, 'Z')) {
            pos++;
            has_offset = true;
        } else if (peek(s, len, pos, '+') || peek(s, len, pos, '-')) {
            bool negative = s[pos] == '-';
            pos++;
            int oh = 0, om = 0;
            if (!read_digits(s, len, &pos, 2, &oh) || !peek(s, len, pos, ':')) return ion_fail(IERR_INVALID_TIMESTAMP);
            pos++;
            if (!read_digits(s, len, &pos, 2, &om) || om > 59) return ion_fail(IERR_INVALID_TIMESTAMP);
            // +05:30 becomes 330. The hours are limited only through this total: 23:59 gives 1439
            // and passes, 24:00 gives 1440 and fails.
            offset = oh * 60 + om;
            if (offset > kMaxOffset) return ion_fail(IERR_INVALID_TIMESTAMP);
            has_offset = !(negative && offset == 0);  // -00:00: unknown offset
            if (negative) offset = -offset;
        } else if (precision & ION_TT_BIT_MIN) {
            return ion_fail(IERR_INVALID_TIMESTAMP);
        }
    }
    // Whatever follows must be able to end the value. It is not consumed: *p_chars_used stops just
    // before it.
    if (pos < len && !is_terminator(s[pos])) return ion_fail(IERR_INVALID_TIMESTAMP);

    // Saved first because set_fields wipes the whole record, including the fraction parsed into
    // it.
    decQuad fraction = t.fraction;
    set_fields(&t, precision, year, month, day, hours, minutes, seconds);
    if (precision & ION_TT_BIT_FRAC) t.fraction = fraction;
    if (has_offset) {
        t.tz_offset = (int16_t)offset;
        t.precision |= ION_TT_BIT_TZ;
    }
    // The digits were read without a look at the calendar, so 2021-02-29 gets this far and is
    // refused here.
    if (!fields_ok(&t)) return ion_fail(IERR_INVALID_TIMESTAMP);
    *ptime = t;
    if (p_chars_used) *p_chars_used = pos;
    return IERR_OK;
}

iERR ion_timestamp_to_string(const ION_TIMESTAMP *ptime, char *buffer, SIZE buf_length, SIZE *output_length,
                             decContext *pcontext)
{
    if (!buffer || !pcontext || !output_length) return ion_fail(IERR_INVALID_ARG);
    if (buf_length <= 0) return ion_fail(IERR_BUFFER_TOO_SMALL);
    TextOut out{buffer, buf_length};
    int p = ptime ? ptime->precision & 0x7F : 0;
    if (!ptime || p == 0) {
        out.put("null.timestamp");
    } else {
        // Only checks that each field fits the digits it is printed with; it does not test whether
        // the date exists.
        if (!is_precision(p) || ptime->year > 9999 || ptime->month > 99 || ptime->day > 99 || ptime->hours > 99 ||
            ptime->minutes > 99 || ptime->seconds > 99)
            return ion_fail(IERR_INVALID_ARG);
        out.digits(ptime->year, 4);
        // Year and month forms end in T, as the parser requires; the day form is written without
        // one.
        if (p == ION_TS_YEAR) {
            out.put('T');
        } else {
            out.put('-');
            out.digits(ptime->month, 2);
            if (p == ION_TS_MONTH) out.put('T');
        }
        if (p & ION_TT_BIT_DAY) {
            out.put('-');
            out.digits(ptime->day, 2);
        }
        if (p & ION_TT_BIT_MIN) {
            out.put('T');
            out.digits(ptime->hours, 2);
            out.put(':');
            out.digits(ptime->minutes, 2);
        }
        if (p & ION_TT_BIT_SEC) {
            out.put(':');
            out.digits(ptime->seconds, 2);
        }
        if (p & ION_TT_BIT_FRAC) {
            FractionDigits f;
            ION_CHECK(fraction_digits(&ptime->fraction, &f));
            // A fraction without places prints no point, since a bare "." would not parse.
            if (f.leading_zeros > 0 || f.count > 0) {
                out.put('.');
                // Stops as soon as the buffer is full, because a tiny exponent can ask for
                // thousands of zeros.
                for (int64_t i = 0; i < f.leading_zeros && out.ok; i++) out.put('0');
                for (int i = 0; i < f.count; i++) out.put(f.digits[i]);
            }
        }
        // Ion text has an offset only with a time of day
        if (p & ION_TT_BIT_MIN) {
            int offset = ptime->tz_offset;
            if (!(ptime->precision & ION_TT_BIT_TZ)) {
                // Keeps an unknown offset apart from UTC, and the parser reads it back as unknown.
                out.put("-00:00");
            } else if (offset == 0) {
                out.put('Z');
            } else {
                out.put(offset < 0 ? '-' : '+');
                // The sign is written separately so that both parts are positive: -330 becomes
                // 330, then 330 / 60 = 5 and 330 % 60 = 30, giving -05:30.
                int mag = offset < 0 ? -offset : offset;
                out.digits(mag / 60, 2);
                out.put(':');
                out.digits(mag % 60, 2);
            }
        }
    }
    // One test covers every put above. On this error the buffer may hold the start of the text
    // without a NUL.
    if (!out.ok) return ion_fail(IERR_BUFFER_TOO_SMALL);
    buffer[out.len] = '\0';
    *output_length = out.len;
    return IERR_OK;
}

// ---------------------------------------------------------------- binary body

iERR ion_timestamp_binary_length(const ION_TIMESTAMP *ptime, SIZE *p_length)
{
    if (!ptime || !p_length || !fields_ok(ptime)) return ion_fail(IERR_INVALID_ARG);
    int p = ptime->precision & 0x7F;
    SIZE n = (ptime->precision & ION_TT_BIT_TZ) ? ion_binary_len_var_int_64(ptime->tz_offset) : 1;
    n += ion_binary_len_var_uint_64(ptime->year);
    // Month, day, hours, minutes and seconds stay below 128, so each fits in one VarUInt byte.
    if (p & ION_TT_BIT_MONTH) n += 1;
    if (p & ION_TT_BIT_DAY) n += 1;
    if (p & ION_TT_BIT_MIN) n += 2;
    if (p & ION_TT_BIT_SEC) n += 1;
    if (p & ION_TT_BIT_FRAC) {
        SIZE f = 0;
        ION_CHECK(ion_binary_len_decimal(&ptime->fraction, &f));
        n += f;
    }
    *p_length = n;
    return IERR_OK;
}

// Fields carry no tags: ion_timestamp_binary_read knows them by position and by how many bytes are
// left, so their order is fixed and none in the middle can be left out.
iERR ion_timestamp_binary_write(ION_STREAM *stream, const ION_TIMESTAMP *ptime, decContext *context)
{
    if (!stream || !ptime || !fields_ok(ptime)) return ion_fail(IERR_INVALID_ARG);
    int p = ptime->precision & 0x7F;
    if (ptime->precision & ION_TT_BIT_TZ) ION_CHECK(ion_binary_write_var_int(stream, ptime->tz_offset));
    else ION_CHECK(ion_stream_write_byte(stream, 0xC0));  // negative zero: unknown offset
    ION_CHECK(ion_binary_write_var_uint(stream, ptime->year));
    if (p & ION_TT_BIT_MONTH) ION_CHECK(ion_binary_write_var_uint(stream, ptime->month));
    if (p & ION_TT_BIT_DAY) ION_CHECK(ion_binary_write_var_uint(stream, ptime->day));
    if (p & ION_TT_BIT_MIN) {
        ION_CHECK(ion_binary_write_var_uint(stream, ptime->hours));
        ION_CHECK(ion_binary_write_var_uint(stream, ptime->minutes));
    }
    if (p & ION_TT_BIT_SEC) ION_CHECK(ion_binary_write_var_uint(stream, ptime->seconds));
    if (p & ION_TT_BIT_FRAC) ION_CHECK(ion_binary_write_decimal(stream, &ptime->fraction, context));
    return IERR_OK;
}

iERR ion_timestamp_binary_read(ION_STREAM *stream, SIZE len, decContext *context, ION_TIMESTAMP *ptime)
{
    if (!stream || !ptime || len < 0) return ion_fail(IERR_INVALID_ARG);
    // Done up front, so an empty body yields a null timestamp and a failed read leaves a null
    // record, not the caller's old value.
    reset(ptime);
    if (len == 0) return IERR_OK;

    BodyIn in{stream, len};
    ION_TIMESTAMP t;
    reset(&t);
    // The same defaults as set_fields gives, for a body that ends after the year or month.
    t.month = 1;
    t.day = 1;

    // offset: a VarInt; C0 (negative zero) is unknown
    int first = 0, offset = 0, year = 0;
    ION_CHECK(in.short_var(0x3F, &first, &offset));
    bool negative = (first & 0x40) != 0;
    // Byte 80 is a known offset of 0, while C0 has the sign bit set on a zero and means unknown.
    // For -480 the bytes are 43 E0: the sign bit, then 3 * 128 + 96.
    bool offset_known = offset != 0 || !negative;
    if (negative) offset = -offset;

    ION_CHECK(in.short_var(0x7F, &first, &year));
    t.year = (uint16_t)year;
    t.precision = ION_TS_YEAR;

    // The body has no precision field, so precision grows with each part for which bytes remain.
    if (in.remaining > 0) {
        ION_CHECK(in.field(&t.month));
        t.precision = ION_TS_MONTH;
    }
    if (in.remaining > 0) {
        ION_CHECK(in.field(&t.day));
        t.precision = ION_TS_DAY;
    }
    if (in.remaining > 0) {
        // hours come with minutes, or the body is malformed
        ION_CHECK(in.field(&t.hours));
        ION_CHECK(in.field(&t.minutes));
        t.precision = ION_TS_MIN;
    }
    if (in.remaining > 0) {
        ION_CHECK(in.field(&t.seconds));
        t.precision = ION_TS_SEC;
    }
    if (in.remaining > 0) {
        decContext local = default_context();
        decQuad fraction;
        // The decimal takes all the bytes that are left. It reads from the stream directly, so
        // remaining is set to 0 by hand afterwards.
        iERR err = ion_binary_read_decimal(stream, in.remaining, context ? context : &local, &fraction);
        // The stream ending inside the body is reported as malformed data, as BodyIn::next does
        // for the other fields.
        if (err == IERR_UNEXPECTED_EOF) err = IERR_INVALID_BINARY;
        if (err) return ion_fail(err);
        in.remaining = 0;
        // a zero fraction without digits after the point adds nothing
        bool ignorable = decQuadIsZero(&fraction) && !decQuadIsSigned(&fraction) && decQuadGetExponent(&fraction) >= 0;
        // Such a zero leaves second precision; stored as a fraction it would make fields_ok refuse
        // the timestamp for its exponent.
        if (!ignorable) {
            t.fraction = fraction;
            t.precision = ION_TS_FRAC;
        }
    }
    if (offset_known) {
        if (offset < -kMaxOffset || offset > kMaxOffset) return ion_fail(IERR_INVALID_BINARY);
        t.tz_offset = (int16_t)offset;
        t.precision |= ION_TT_BIT_TZ;
    }
    // The bytes were checked for form only, so a month of 0 or a day of 31 in April is caught
    // here.
    if (!fields_ok(&t)) return ion_fail(IERR_INVALID_BINARY);
    *ptime = t;
    return IERR_OK;
}
