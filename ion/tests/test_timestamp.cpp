/*
 * Checks timestamp records of the Ion C library through their public functions: building and
 * validating fields, parsing and printing text, converting to and from epoch seconds, comparing,
 * and reading and writing the binary body. Much of it is table driven: a row struct, a PrintTo
 * overload for readable failures, one parameterised test body and an array of rows. Small helpers
 * wrap parsing, printing and the stream handling, so a row can travel from text to record to bytes
 * and back. The remaining tests cover sequences of calls, null arguments and records whose fields
 * were edited by hand. Nothing carries over between tests except the process locale, which the one
 * test that changes it puts back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ion_binary.h"
#include "ion_stream.h"
#include "ion_timestamp.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Turns text into a record for tests where parsing is only the setup. It uses EXPECT because
// gtest's ASSERT macros need a function returning void, so after a parse failure the caller still
// goes on with whatever the record holds. The failing text is added to the message.
ION_TIMESTAMP parsed(const char *text)
{
    decContext ctx = quad_context();
    ION_TIMESTAMP t;
    SIZE used = 0;
    EXPECT_EQ(ion_timestamp_parse(&t, text, (SIZE)strlen(text), &used, &ctx), IERR_OK) << text;
    return t;
}

// Prints into a buffer sized by the library's own maximum, so a legal record that needs more room
// fails here. The reported length leaves out the terminating NUL, which is why buf[len] must be
// that NUL.
std::string printed(const ION_TIMESTAMP *t)
{
    decContext ctx = quad_context();
    char buf[ION_TIMESTAMP_STRING_LENGTH];
    SIZE len = 0;
    EXPECT_EQ(ion_timestamp_to_string(t, buf, sizeof buf, &len, &ctx), IERR_OK);
    EXPECT_EQ(buf[len], '\0');
    return std::string(buf, (size_t)len);
}

int precision_of(const ION_TIMESTAMP &t)
{
    int p = -1;
    EXPECT_EQ(ion_timestamp_get_precision(&t, &p), IERR_OK);
    return p;
}

// ---------------------------------------------------------------- init and validation

struct InitCase {
    const char *name;
    // Receives the record to fill and returns the library's error code, so one test body can drive
    // init functions with different argument lists.
    std::function<iERR(ION_TIMESTAMP *)> init;
    iERR err;
    // Compared only when err is IERR_OK; the refused rows carry 0 as filler.
    int precision;
};

// gtest finds this overload by argument-dependent lookup and shows the row's name instead of a
// dump of the struct's bytes. It has to stay in the same namespace as InitCase.
void PrintTo(const InitCase &c, std::ostream *os) { *os << c.name; }

class TimestampInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(TimestampInit, Validates)
{
    const InitCase &c = GetParam();
    ION_TIMESTAMP t;
    ASSERT_EQ(c.init(&t), c.err);
    if (!c.err) {
        EXPECT_EQ(precision_of(t), c.precision);
    }
}

// These need static storage because the init functions take the fraction by address and the
// lambdas in the table use them without a capture. The number of digits after the point matters:
// dec("0") and dec("0.000") are equal in value but lead to different results below.
const decQuad kHalf = dec("0.5"), kZero = dec("0"), kZeroPoint = dec("0.000"), kOne = dec("1.0"),
              kMinusHalf = dec("-0.5"), kMinusZero = dec("-0.0"), kNaN = dec("NaN"), kTiny = dec("0.000000001");

// The leap-year rows cover each branch of the Gregorian rule: 2012 divides by 4, 1900 by 100 but
// not 400, and 2000 by 400, so only 1900 and the ordinary year 2013 refuse 29 February. Hour 24 is
// accepted and 25 is not. A fraction must be at least zero and below one and have digits after the
// point: 0.000 gives fraction precision, plain 0 is refused, and a null pointer means no fraction,
// leaving second precision.
const InitCase kInitCases[] = {
    {"leap_day_2012", [](ION_TIMESTAMP *t) { return ion_timestamp_init_day(t, 2012, 2, 29); }, IERR_OK, ION_TS_DAY},
    {"no_leap_day_2013", [](ION_TIMESTAMP *t) { return ion_timestamp_init_day(t, 2013, 2, 29); }, IERR_INVALID_ARG, 0},
    {"jan_31", [](ION_TIMESTAMP *t) { return ion_timestamp_init_day(t, 2013, 1, 31); }, IERR_OK, ION_TS_DAY},
    {"leap_day_2000", [](ION_TIMESTAMP *t) { return ion_timestamp_init_day(t, 2000, 2, 29); }, IERR_OK, ION_TS_DAY},
    {"no_leap_day_1900", [](ION_TIMESTAMP *t) { return ion_timestamp_init_day(t, 1900, 2, 29); }, IERR_INVALID_ARG, 0},
    {"april_31", [](ION_TIMESTAMP *t) { return ion_timestamp_init_day(t, 2013, 4, 31); }, IERR_INVALID_ARG, 0},
    {"day_0", [](ION_TIMESTAMP *t) { return ion_timestamp_init_day(t, 2013, 4, 0); }, IERR_INVALID_ARG, 0},
    {"year_0", [](ION_TIMESTAMP *t) { return ion_timestamp_init_year(t, 0); }, IERR_INVALID_ARG, 0},
    {"year_9999", [](ION_TIMESTAMP *t) { return ion_timestamp_init_year(t, 9999); }, IERR_OK, ION_TS_YEAR},
    {"year_10000", [](ION_TIMESTAMP *t) { return ion_timestamp_init_year(t, 10000); }, IERR_INVALID_ARG, 0},
    {"month_12", [](ION_TIMESTAMP *t) { return ion_timestamp_init_month(t, 2000, 12); }, IERR_OK, ION_TS_MONTH},
    {"month_13", [](ION_TIMESTAMP *t) { return ion_timestamp_init_month(t, 2000, 13); }, IERR_INVALID_ARG, 0},
    {"hours_24", [](ION_TIMESTAMP *t) { return ion_timestamp_init_minute(t, 2000, 1, 1, 24, 0); }, IERR_OK, ION_TS_MIN},
    {"hours_25", [](ION_TIMESTAMP *t) { return ion_timestamp_init_minute(t, 2000, 1, 1, 25, 0); }, IERR_INVALID_ARG, 0},
    {"minutes_60", [](ION_TIMESTAMP *t) { return ion_timestamp_init_minute(t, 2000, 1, 1, 0, 60); }, IERR_INVALID_ARG, 0},
    {"seconds_59", [](ION_TIMESTAMP *t) { return ion_timestamp_init_second(t, 2000, 1, 1, 0, 0, 59); }, IERR_OK, ION_TS_SEC},
    {"seconds_60", [](ION_TIMESTAMP *t) { return ion_timestamp_init_second(t, 2000, 1, 1, 0, 0, 60); }, IERR_INVALID_ARG, 0},
    {"fraction_half", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, &kHalf); }, IERR_OK, ION_TS_FRAC},
    {"fraction_0.000", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, &kZeroPoint); }, IERR_OK, ION_TS_FRAC},
    {"fraction_missing", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, nullptr); }, IERR_OK, ION_TS_SEC},
    {"fraction_0d0", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, &kZero); }, IERR_INVALID_ARG, 0},
    {"fraction_one", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, &kOne); }, IERR_INVALID_ARG, 0},
    {"fraction_negative", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, &kMinusHalf); }, IERR_INVALID_ARG, 0},
    {"fraction_negative_zero", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, &kMinusZero); }, IERR_INVALID_ARG, 0},
    {"fraction_nan", [](ION_TIMESTAMP *t) { return ion_timestamp_init_fraction(t, 2000, 1, 1, 0, 0, 0, &kNaN); }, IERR_INVALID_ARG, 0},
    {"missing_record", [](ION_TIMESTAMP *) { return ion_timestamp_init_year(nullptr, 2000); }, IERR_INVALID_ARG, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, TimestampInit, ::testing::ValuesIn(kInitCases));

TEST(Timestamp, FieldsBeyondThePrecisionHaveDefaults)
{
    ION_TIMESTAMP t;
    ASSERT_EQ(ion_timestamp_init_year(&t, 2007), IERR_OK);
    // The starting values differ from the expected ones, so a getter that left an output untouched
    // would be noticed. Month and day default to 1, the first valid value, while the time fields
    // default to 0.
    int y = 0, m = 0, d = 0, h = -1, mi = -1, s = -1;
    decQuad f;
    ASSERT_EQ(ion_timestamp_get_to_fraction(&t, &y, &m, &d, &h, &mi, &s, &f), IERR_OK);
    EXPECT_EQ(y, 2007);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(decQuadIsZero(&f));
    // Null outputs are allowed for fields the caller does not want. A null record is an error.
    EXPECT_EQ(ion_timestamp_get_to_minute(&t, nullptr, nullptr, &d, nullptr, nullptr), IERR_OK);
    EXPECT_EQ(ion_timestamp_get_to_year(nullptr, &y), IERR_INVALID_ARG);
}

TEST(Timestamp, LocalOffset)
{
    ION_TIMESTAMP t;
    ASSERT_EQ(ion_timestamp_init_minute(&t, 2000, 1, 1, 0, 0), IERR_OK);
    BOOL has = TRUE;
    // Starts at 7, and has at TRUE, so the checks below prove that both outputs are written even
    // when the record has no offset. An absent offset reads as 0, so only the has_local_offset
    // call tells it apart from UTC.
    int offset = 7;
    ASSERT_EQ(ion_timestamp_has_local_offset(&t, &has), IERR_OK);
    EXPECT_FALSE(has);
    ASSERT_EQ(ion_timestamp_get_local_offset(&t, &offset), IERR_OK);
    EXPECT_EQ(offset, 0);
    // Offsets are minutes and must stay within one day either way: 24 * 60 = 1440 is refused,
    // while 1439 = 23 * 60 + 59 is the largest size allowed and prints as 23:59.
    EXPECT_EQ(ion_timestamp_set_local_offset(&t, 1440), IERR_INVALID_ARG);
    EXPECT_EQ(ion_timestamp_set_local_offset(&t, -1440), IERR_INVALID_ARG);
    ASSERT_EQ(ion_timestamp_set_local_offset(&t, -1439), IERR_OK);
    ASSERT_EQ(ion_timestamp_has_local_offset(&t, &has), IERR_OK);
    EXPECT_TRUE(has);
    ASSERT_EQ(ion_timestamp_get_local_offset(&t, &offset), IERR_OK);
    EXPECT_EQ(offset, -1439);
    // Setting the offset leaves the clock fields alone: the time still prints as 00:00 and only
    // the suffix changes.
    EXPECT_EQ(printed(&t), "2000-01-01T00:00-23:59");
    // The has-offset flag shares a field with the precision bits, as the positional initialiser at
    // the end shows, so the getter must leave that flag out of its answer.
    EXPECT_EQ(precision_of(t), ION_TS_MIN);
    ASSERT_EQ(ion_timestamp_unset_local_offset(&t), IERR_OK);
    // An unknown offset prints as -00:00, which is distinct from Z.
    EXPECT_EQ(printed(&t), "2000-01-01T00:00-00:00");
}

// ---------------------------------------------------------------- text

struct ParseCase {
    const char *text;
    iERR err;
    int precision;
    // False for a -00:00 suffix as well as for dates without a time, since both mean that the
    // offset is not known.
    bool has_offset;
    const char *printed;  // the text printed back
    // Characters consumed, counting a closing T but not the character that ended the scan:
    // "2007-01-01T" uses 11 and "2007-01-01" uses 10, though both print the same.
    SIZE used;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << label(c.text);
}

class TimestampParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TimestampParse, ParsesAndPrints)
{
    const ParseCase &c = GetParam();
    decContext ctx = quad_context();
    ION_TIMESTAMP t;
    SIZE used = -1;
    ASSERT_EQ(ion_timestamp_parse(&t, c.text, (SIZE)strlen(c.text), &used, &ctx), c.err) << c.text;
    // After an expected error the record is not examined.
    if (c.err) return;
    EXPECT_EQ(precision_of(t), c.precision);
    BOOL has = FALSE;
    ASSERT_EQ(ion_timestamp_has_local_offset(&t, &has), IERR_OK);
    EXPECT_EQ(has != 0, c.has_offset);
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(printed(&t), c.printed);
}

// 41 fraction digits, more than the 34 a decQuad can hold. The text is accepted and rounded: the
// digits from the 34th on are 45678901, so the 34th goes up from 4 to 5 and the printed fraction
// ends in 1235. The next constant has 42 digits and is refused.
const char kLongFraction[] = "2007-01-01T00:00:00.12345678901234567890123456789012345678901Z";
const char kTooLongFraction[] = "2007-01-01T00:00:00.123456789012345678901234567890123456789012Z";

// A time of day needs an offset, and a year or month needs its closing T, while a full date may
// omit it. An offset of +00:00 prints as Z, but -00:00 stays as it is. A space, a closing bracket
// or a closing parenthesis may follow the value and is not consumed; a letter makes the whole text
// invalid. null.timestamp parses to a record of precision 0. In the last row the nines would round
// up to 1 at 34 digits, which is no longer a fraction below one.
const ParseCase kParseCases[] = {
    {"2007-01-01T00:00", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T00:00-00:00", IERR_OK, ION_TS_MIN, false, "2007-01-01T00:00-00:00", 22},
    {"2007-01-01T00:00Z", IERR_OK, ION_TS_MIN, true, "2007-01-01T00:00Z", 17},
    {"2007-01-01T00:00+00:00", IERR_OK, ION_TS_MIN, true, "2007-01-01T00:00Z", 22},
    {"2007T", IERR_OK, ION_TS_YEAR, false, "2007T", 5},
    {"2007", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"200", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-02T", IERR_OK, ION_TS_MONTH, false, "2007-02T", 8},
    {"2007-02", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01", IERR_OK, ION_TS_DAY, false, "2007-01-01", 10},
    {"2007-01-01T", IERR_OK, ION_TS_DAY, false, "2007-01-01", 11},
    {"2007-02-23T12:14:33.079-08:00", IERR_OK, ION_TS_FRAC, true, "2007-02-23T12:14:33.079-08:00", 29},
    {"2007-02-23T12:14:33-08:00", IERR_OK, ION_TS_SEC, true, "2007-02-23T12:14:33-08:00", 25},
    {"2007-02-23T12:14:33.000Z", IERR_OK, ION_TS_FRAC, true, "2007-02-23T12:14:33.000Z", 24},
    {"2007-01-01T00:00Z 1", IERR_OK, ION_TS_MIN, true, "2007-01-01T00:00Z", 17},
    {"2007-01-01T00:00Z]", IERR_OK, ION_TS_MIN, true, "2007-01-01T00:00Z", 17},
    {"2007-01-01T24:00Z", IERR_OK, ION_TS_MIN, true, "2007-01-01T24:00Z", 17},
    {"null.timestamp", IERR_OK, 0, false, "null.timestamp", 14},
    {"null.timestamp)", IERR_OK, 0, false, "null.timestamp", 14},
    {"null.timestampx", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"null.time", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T00:00Zx", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01x", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T00:00:00.Z", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T00Z", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T00:00+0100", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {kLongFraction, IERR_OK, ION_TS_FRAC, true, "2007-01-01T00:00:00.1234567890123456789012345678901235Z", 62},
    {kTooLongFraction, IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    // fields out of range are refused, not used to index tables
    {"2007-13-01", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-00T", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-45", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-02-29", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"0000T", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T25:00Z", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T12:60Z", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T12:00:60Z", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T12:00+24:00", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T12:00+01:75", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
    {"2007-01-01T00:00:00.99999999999999999999999999999999999999Z", IERR_INVALID_TIMESTAMP, 0, false, nullptr, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, TimestampParse, ::testing::ValuesIn(kParseCases));

TEST(TimestampParse, StopsAtNulAndLength)
{
    decContext ctx = quad_context();
    ION_TIMESTAMP t;
    SIZE used = 0;
    const char text[] = "2007-01-01T00:00Z\0garbage";
    // The length passed here covers the embedded NUL and the garbage after it, so stopping at 17
    // shows that the NUL ends the value.
    ASSERT_EQ(ion_timestamp_parse(&t, text, (SIZE)sizeof text, &used, &ctx), IERR_OK);
    EXPECT_EQ(used, 17);
    // The limit of 5 hides the '-' that would otherwise follow the T. In the next parse a limit of
    // 7 leaves "2007-01", which is a month without its T and so is refused.
    ASSERT_EQ(ion_timestamp_parse(&t, "2007T-junk", 5, &used, &ctx), IERR_OK);
    EXPECT_EQ(used, 5);
    EXPECT_EQ(ion_timestamp_parse(&t, "2007-01-01", 7, &used, &ctx), IERR_INVALID_TIMESTAMP);
    EXPECT_EQ(ion_timestamp_parse(nullptr, "2007T", 5, &used, &ctx), IERR_INVALID_ARG);
}

TEST(TimestampPrint, Errors)
{
    decContext ctx = quad_context();
    char buf[64];
    SIZE len = 0;
    ION_TIMESTAMP t = parsed("2007-01-01T00:00Z");
    EXPECT_EQ(ion_timestamp_to_string(&t, buf, 17, &len, &ctx), IERR_BUFFER_TOO_SMALL);  // no room for the NUL
    ASSERT_EQ(ion_timestamp_to_string(&t, buf, 18, &len, &ctx), IERR_OK);
    EXPECT_EQ(len, 17);
    EXPECT_EQ(ion_timestamp_to_string(&t, buf, 0, &len, &ctx), IERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(ion_timestamp_to_string(&t, nullptr, 64, &len, &ctx), IERR_INVALID_ARG);
    EXPECT_EQ(ion_timestamp_to_string(&t, buf, 64, &len, nullptr), IERR_INVALID_ARG);

    // A null record is not an error for printing; it gives the text of a null timestamp.
    ASSERT_EQ(ion_timestamp_to_string(nullptr, buf, 64, &len, &ctx), IERR_OK);
    EXPECT_STREQ(buf, "null.timestamp");

    // a fraction whose decimal text has an exponent still prints in point form
    ION_TIMESTAMP tiny;
    ASSERT_EQ(ion_timestamp_init_fraction(&tiny, 2007, 1, 1, 0, 0, 0, &kTiny), IERR_OK);
    ASSERT_EQ(ion_timestamp_to_string(&tiny, buf, 64, &len, &ctx), IERR_OK);
    EXPECT_STREQ(buf, "2007-01-01T00:00:00.000000001-00:00");
    // The printed scale follows the decimal's own digits and exponent. 5.0E-1 has coefficient 50
    // and exponent -2, so it prints as .50 with its trailing zero; 1E-7 needs six zeros after the
    // point before its digit.
    decQuad seven = dec("1E-7"), scaled = dec("5.0E-1");
    ASSERT_EQ(ion_timestamp_init_fraction(&tiny, 2007, 1, 1, 0, 0, 0, &seven), IERR_OK);
    EXPECT_EQ(printed(&tiny), "2007-01-01T00:00:00.0000001-00:00");
    ASSERT_EQ(ion_timestamp_init_fraction(&tiny, 2007, 1, 1, 0, 0, 0, &scaled), IERR_OK);
    EXPECT_EQ(printed(&tiny), "2007-01-01T00:00:00.50-00:00");

    // The fields are public and can be edited past the init checks, so printing has to validate
    // them itself. A five-digit year would not fit the four-digit form.
    ION_TIMESTAMP big = t;
    big.year = 10000;
    EXPECT_EQ(ion_timestamp_to_string(&big, buf, 64, &len, &ctx), IERR_INVALID_ARG);
}

TEST(TimestampPrint, DayPrecisionHasNoTime)
{
    ION_TIMESTAMP t;
    ASSERT_EQ(ion_timestamp_init_day(&t, 2007, 1, 1), IERR_OK);
    EXPECT_EQ(printed(&t), "2007-01-01");
    ASSERT_EQ(ion_timestamp_init_month(&t, 2007, 1), IERR_OK);
    EXPECT_EQ(printed(&t), "2007-01T");
    // an offset is printed only with a time of day
    ASSERT_EQ(ion_timestamp_init_day(&t, 2007, 1, 1), IERR_OK);
    ASSERT_EQ(ion_timestamp_set_local_offset(&t, 60), IERR_OK);
    EXPECT_EQ(printed(&t), "2007-01-01");
}

TEST(TimestampPrint, IndependentOfTheLocale)
{
    // a decimal-comma locale, when the system has one
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) setlocale(LC_ALL, "de_DE");
    // When neither locale is installed both setlocale calls return null and change nothing, so the
    // test still passes but then runs in the current locale.
    ION_TIMESTAMP t = parsed("2007-02-23T12:14:33.079-08:00");
    EXPECT_EQ(printed(&t), "2007-02-23T12:14:33.079-08:00");
    // The locale belongs to the whole process, so it is put back for later tests. This line is
    // reached even after a mismatch because the checks above are non-fatal.
    setlocale(LC_ALL, "C");
}

// ---------------------------------------------------------------- seconds and equality

TEST(TimestampSeconds, KnownInstants)
{
    // Missing fields count as the start of their period and an unknown offset counts as zero.
    // 2000-01-01 is day 10957 after 1970-01-01, and 10957 * 86400 = 946684800; 01:00+01:00 is the
    // same instant, since the offset is subtracted. 2000-02-29 is 59 days later: 946684800 + 59 *
    // 86400 = 951782400.
    struct {
        const char *text;
        int64_t seconds;
    } cases[] = {
        {"2000-01-01T00:00Z", 946684800},
        {"2000-01-01T01:00+01:00", 946684800},
        {"1970-01-01T00:00Z", 0},
        {"1969-12-31", -86400},
        {"2000-02-29", 951782400},
        {"0001-01-01", -62135596800LL},
        {"9999-12-31T23:59:59Z", 253402300799LL},
        {"1600-03-01T00:00-00:00", -11670912000LL},
        {"2007T", 1167609600},
    };
    for (const auto &c : cases) {
        ION_TIMESTAMP t = parsed(c.text);
        int64_t s = 0;
        ASSERT_EQ(ion_timestamp_to_seconds(&t, &s), IERR_OK) << c.text;
        EXPECT_EQ(s, c.seconds) << c.text;
    }
    // A freshly initialised record has no date, so it has no instant to convert.
    ION_TIMESTAMP none;
    ion_timestamp_initialize(&none);
    int64_t s = 0;
    EXPECT_EQ(ion_timestamp_to_seconds(&none, &s), IERR_INVALID_TIMESTAMP);
}

TEST(TimestampSeconds, FromSecondsRoundTrips)
{
    ION_TIMESTAMP t;
    // The result has second precision and an unknown offset, hence the -00:00 suffix.
    ASSERT_EQ(ion_timestamp_init_from_seconds(&t, 0), IERR_OK);
    EXPECT_EQ(printed(&t), "1970-01-01T00:00:00-00:00");
    ASSERT_EQ(ion_timestamp_init_from_seconds(&t, 951868799), IERR_OK);
    EXPECT_EQ(printed(&t), "2000-02-29T23:59:59-00:00");
    ASSERT_EQ(ion_timestamp_init_from_seconds(&t, -62135596800LL), IERR_OK);
    EXPECT_EQ(printed(&t), "0001-01-01T00:00:00-00:00");
    ASSERT_EQ(ion_timestamp_init_from_seconds(&t, 253402300799LL), IERR_OK);
    EXPECT_EQ(printed(&t), "9999-12-31T23:59:59-00:00");
    // The valid range runs from the first second of year 1 to the last second of year 9999. One
    // second beyond either end is refused, and so is INT64_MIN, which must be rejected without
    // overflowing on the way.
    EXPECT_EQ(ion_timestamp_init_from_seconds(&t, -62135596801LL), IERR_INVALID_ARG);
    EXPECT_EQ(ion_timestamp_init_from_seconds(&t, 253402300800LL), IERR_INVALID_ARG);
    EXPECT_EQ(ion_timestamp_init_from_seconds(&t, INT64_MIN), IERR_INVALID_ARG);

    // every few days across the whole range, with odd times of day
    for (int64_t s = -62135596800LL; s <= 253402300799LL; s += 86400LL * 7 + 3661) {
        // Each step is 7 days, 1 hour, 1 minute and 1 second, or 608461 seconds, so the time of
        // day drifts as well as the date. That makes over half a million round trips, and ASSERT
        // ends the loop at the first mismatch instead of repeating it.
        ASSERT_EQ(ion_timestamp_init_from_seconds(&t, s), IERR_OK) << s;
        int64_t back = 0;
        ASSERT_EQ(ion_timestamp_to_seconds(&t, &back), IERR_OK) << s;
        ASSERT_EQ(back, s);
    }
}

struct EqualsCase {
    const char *a;
    const char *b;
    bool equal;
};

void PrintTo(const EqualsCase &c, std::ostream *os)
{
    *os << label(std::string(c.a) + "_" + c.b);
}

class TimestampEquals : public ::testing::TestWithParam<EqualsCase> {};

TEST_P(TimestampEquals, Compares)
{
    const EqualsCase &c = GetParam();
    decContext ctx = quad_context();
    ION_TIMESTAMP a = parsed(c.a), b = parsed(c.b);
    // Starts as the opposite of the expected answer, so a call that succeeds without writing its
    // output fails the check.
    BOOL eq = !c.equal;
    ASSERT_EQ(ion_timestamp_equals(&a, &b, &eq, &ctx), IERR_OK);
    EXPECT_EQ(eq != 0, c.equal);
    // Swapping the arguments checks symmetry, and the null context shows that the context is
    // optional here, unlike in printing.
    ASSERT_EQ(ion_timestamp_equals(&b, &a, &eq, nullptr), IERR_OK);
    EXPECT_EQ(eq != 0, c.equal);
}

const EqualsCase kEqualsCases[] = {
    {"2000-01-01T00:00Z", "2000-01-01T01:00+01:00", true},
    {"2000-01-01T00:00Z", "2000-01-01T00:00:00Z", false},
    {"2000-01-01T00:00Z", "2000-01-01T00:01Z", false},
    {"2000-01-01T00:00:00.5Z", "2000-01-01T00:00:00.50Z", true},
    {"2000-01-01T00:00:00.5Z", "2000-01-01T00:00:00.6Z", false},
    {"2000-01-01", "2000-01-01", true},
    {"2000-01T", "2000-01-01", false},
};
INSTANTIATE_TEST_SUITE_P(Table, TimestampEquals, ::testing::ValuesIn(kEqualsCases));

TEST(TimestampEquals, SameRecordAndErrors)
{
    ION_TIMESTAMP a = parsed("2000-01-01T00:00Z");
    BOOL eq = FALSE;
    ASSERT_EQ(ion_timestamp_equals(&a, &a, &eq, nullptr), IERR_OK);
    EXPECT_TRUE(eq);
    // A record broken by hand is reported as an invalid timestamp, while a null pointer is an
    // invalid argument.
    ION_TIMESTAMP bad = a;
    bad.month = 13;
    EXPECT_EQ(ion_timestamp_equals(&a, &bad, &eq, nullptr), IERR_INVALID_TIMESTAMP);
    EXPECT_EQ(ion_timestamp_equals(&a, nullptr, &eq, nullptr), IERR_INVALID_ARG);
}

// ---------------------------------------------------------------- binary body

Bytes body_of(const ION_TIMESTAMP &t)
{
    decContext ctx = quad_context();
    // The caller gets a copy of the bytes written. The array belongs to this function, not to the
    // stream, so it can still be read after the close; the position has to be taken before it.
    BYTE area[64];
    ION_STREAM *s = nullptr;
    EXPECT_EQ(ion_stream_open_buffer(area, sizeof area, 0, FALSE, &s), IERR_OK);
    EXPECT_EQ(ion_timestamp_binary_write(s, &t, &ctx), IERR_OK);
    POSITION n = ion_stream_get_position(s);
    ion_stream_close(s);
    return Bytes(area, area + n);
}

// Reads a body from bytes, with len passed separately so that a row can claim more or less than
// the data holds. The error is returned rather than checked, and the stream is closed first on
// both outcomes.
iERR read_body(const Bytes &bytes, SIZE len, ION_TIMESTAMP *t)
{
    decContext ctx = quad_context();
    // An empty vector may return a null data pointer, so a one-byte array stands in and the stream
    // still gets a real address with size 0.
    static BYTE empty[1];
    ION_STREAM *s = nullptr;
    BYTE *p = bytes.empty() ? empty : (BYTE *)bytes.data();
    EXPECT_EQ(ion_stream_open_buffer(p, (SIZE)bytes.size(), (SIZE)bytes.size(), TRUE, &s), IERR_OK);
    iERR err = ion_timestamp_binary_read(s, len, &ctx, t);
    ion_stream_close(s);
    return err;
}

struct BodyCase {
    const char *text;
    Bytes body;
};

void PrintTo(const BodyCase &c, std::ostream *os)
{
    *os << label(c.text);
}

class TimestampBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(TimestampBody, WritesLengthAndReadsBack)
{
    const BodyCase &c = GetParam();
    ION_TIMESTAMP t = parsed(c.text);
    // The writer and the reader are each checked against the fixed bytes, not just against each
    // other, so a matching mistake in both would still show. The computed length must also agree
    // with what was written.
    EXPECT_EQ(body_of(t), c.body);
    SIZE len = -1;
    ASSERT_EQ(ion_timestamp_binary_length(&t, &len), IERR_OK);
    EXPECT_EQ(len, (SIZE)c.body.size());
    ION_TIMESTAMP back;
    ASSERT_EQ(read_body(c.body, (SIZE)c.body.size(), &back), IERR_OK);
    EXPECT_EQ(printed(&back), printed(&t));
    BOOL eq = FALSE;
    ASSERT_EQ(ion_timestamp_equals(&t, &back, &eq, nullptr), IERR_OK);
    EXPECT_TRUE(eq);
}

// Fields beyond the precision are left out, so the body grows with it: 3 bytes for 2007T, 4 with a
// month, 5 with a day and 7 with hour and minute, which are written together. Year and offset vary
// in size, so the length cannot be worked out from the precision alone.
const BodyCase kBodyCases[] = {
    {"2000-01-01T00:00Z", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80}},
    {"2007T", {0xC0, 0x0F, 0xD7}},
    {"2007-02T", {0xC0, 0x0F, 0xD7, 0x82}},
    {"2007-02-23", {0xC0, 0x0F, 0xD7, 0x82, 0x97}},
    {"2007-02-23T12:14-00:00", {0xC0, 0x0F, 0xD7, 0x82, 0x97, 0x8C, 0x8E}},
    {"2007-02-23T12:14:33.079-08:00", {0x43, 0xE0, 0x0F, 0xD7, 0x82, 0x97, 0x8C, 0x8E, 0xA1, 0xC3, 0x4F}},
    {"2007-02-23T12:14:33.000+01:00", {0xBC, 0x0F, 0xD7, 0x82, 0x97, 0x8C, 0x8E, 0xA1, 0xC3}},
    {"0001-01-01T00:00:00+23:59", {0x0B, 0x9F, 0x81, 0x81, 0x81, 0x80, 0x80, 0x80}},
};
INSTANTIATE_TEST_SUITE_P(Table, TimestampBody, ::testing::ValuesIn(kBodyCases));

struct BadBodyCase {
    const char *name;
    Bytes bytes;
    // The length claimed to the reader, usually the size of bytes. It differs on purpose in the
    // rows about lengths and truncation.
    SIZE len;
    iERR err;
};

void PrintTo(const BadBodyCase &c, std::ostream *os) { *os << c.name; }

class TimestampBadBody : public ::testing::TestWithParam<BadBodyCase> {};

TEST_P(TimestampBadBody, IsRefused)
{
    const BadBodyCase &c = GetParam();
    ION_TIMESTAMP t;
    EXPECT_EQ(read_body(c.bytes, c.len, &t), c.err);
}

// Bad content or a body that ends too soon is invalid binary, while a negative length is an
// invalid argument. length_past_data claims 5 bytes but supplies 3; field_past_length supplies 3
// but allows 2, so the year is cut off. Over-long encodings of year, offset and month are refused
// too, not just values out of range.
const BadBodyCase kBadBodyCases[] = {
    {"month_13", {0x80, 0x0F, 0xD0, 0x8D}, 4, IERR_INVALID_BINARY},
    {"month_0", {0x80, 0x0F, 0xD0, 0x80}, 4, IERR_INVALID_BINARY},
    {"day_45", {0x80, 0x0F, 0xD0, 0x81, 0xAD}, 5, IERR_INVALID_BINARY},
    {"feb_30", {0x80, 0x0F, 0xD0, 0x82, 0x9E}, 5, IERR_INVALID_BINARY},
    {"hour_25", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x99, 0x80}, 7, IERR_INVALID_BINARY},
    {"minute_60", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0xBC}, 7, IERR_INVALID_BINARY},
    {"second_60", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80, 0xBC}, 8, IERR_INVALID_BINARY},
    {"year_0", {0x80, 0x80}, 2, IERR_INVALID_BINARY},
    {"year_16383", {0x80, 0x7F, 0xFF}, 3, IERR_INVALID_BINARY},
    {"offset_1440", {0x0B, 0xA0, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80}, 8, IERR_INVALID_BINARY},
    {"hours_without_minutes", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80}, 6, IERR_INVALID_BINARY},
    {"three_byte_year", {0x80, 0x00, 0x0F, 0xD0}, 4, IERR_INVALID_BINARY},
    {"three_byte_offset", {0x00, 0x00, 0x80, 0x0F, 0xD0}, 5, IERR_INVALID_BINARY},
    {"two_byte_month", {0x80, 0x0F, 0xD0, 0x00, 0x81}, 5, IERR_INVALID_BINARY},
    {"length_past_data", {0x80, 0x0F, 0xD0}, 5, IERR_INVALID_BINARY},
    {"field_past_length", {0x80, 0x0F, 0xD0}, 2, IERR_INVALID_BINARY},
    {"fraction_one", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80, 0x80, 0x80, 0x01}, 10, IERR_INVALID_BINARY},
    {"fraction_negative", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80, 0x80, 0xC1, 0x81}, 10, IERR_INVALID_BINARY},
    {"fraction_negative_zero", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80, 0x80, 0xC1, 0x80}, 10, IERR_INVALID_BINARY},
    {"fraction_truncated", {0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80, 0x80, 0xC1}, 11, IERR_INVALID_BINARY},
    {"negative_length", {0x80}, -1, IERR_INVALID_ARG},
};
INSTANTIATE_TEST_SUITE_P(Table, TimestampBadBody, ::testing::ValuesIn(kBadBodyCases));

TEST(TimestampBody, EmptyAndIgnorableFraction)
{
    ION_TIMESTAMP t = parsed("2000-01-01T00:00Z");
    // An empty body stands for a null timestamp. The record held a valid minute value before, so
    // precision 0 shows that the read replaced it.
    ASSERT_EQ(read_body({}, 0, &t), IERR_OK);
    EXPECT_EQ(precision_of(t), 0);

    // a zero fraction without digits after the point leaves second precision
    ASSERT_EQ(read_body({0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80, 0x80, 0x80}, 9, &t), IERR_OK);
    EXPECT_EQ(precision_of(t), ION_TS_SEC);
    EXPECT_EQ(printed(&t), "2000-01-01T00:00:00Z");

    // the unknown offset, then a date
    ASSERT_EQ(read_body({0xC0, 0x0F, 0xD0, 0x81, 0x81}, 5, &t), IERR_OK);
    BOOL has = TRUE;
    ion_timestamp_has_local_offset(&t, &has);
    EXPECT_FALSE(has);
    EXPECT_EQ(printed(&t), "2000-01-01");
}

TEST(TimestampBody, InvalidRecordsAreNotWritten)
{
    ION_TIMESTAMP t = parsed("2000-01-01T00:00Z");
    // Writing to the field directly skips the init checks, so the length and write functions must
    // both validate.
    t.day = 32;
    SIZE len = 0;
    EXPECT_EQ(ion_timestamp_binary_length(&t, &len), IERR_INVALID_ARG);
    decContext ctx = quad_context();
    BYTE area[16];
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_buffer(area, sizeof area, 0, FALSE, &s), IERR_OK);
    EXPECT_EQ(ion_timestamp_binary_write(s, &t, &ctx), IERR_INVALID_ARG);
    // Validation comes before the first byte: a refused record leaves the stream where it was,
    // with no partial body in it.
    EXPECT_EQ(ion_stream_get_position(s), 0);
    // A record with no precision has no body to write and is refused as well.
    ion_timestamp_initialize(&t);
    EXPECT_EQ(ion_timestamp_binary_write(s, &t, &ctx), IERR_INVALID_ARG);
    ion_stream_close(s);
}

TEST(Timestamp, PositionalInitialisation)
{
    // Depends on the order of the struct's members: precision with flags, offset in minutes, year,
    // month, day, hour, minute, second, fraction. Reordering them would still compile but change
    // the meaning of such initialisers. The clock fields are local time, so 01:00 at offset 60 is
    // midnight UTC, second 946684800.
    ION_TIMESTAMP t = {ION_TS_MIN | ION_TT_BIT_TZ, 60, 2000, 1, 1, 1, 0, 0, {{0, 0}}};
    int64_t s = 0;
    ASSERT_EQ(ion_timestamp_to_seconds(&t, &s), IERR_OK);
    EXPECT_EQ(s, 946684800);
    EXPECT_EQ(printed(&t), "2000-01-01T01:00+01:00");
}

}  // namespace
