/*
 * Tests decQuad arithmetic and conversion in two ways. The first half reads a text table once, and
 * runCases replays the lines of chosen operations, comparing the result text and the status flags.
 * The second half checks what that table cannot express, such as memory layout, buffer limits,
 * individual status conditions, coefficient access and aliased operands. Comparisons are mostly
 * made on text, so 7 and 7.0 count as different results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "decQuad.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// ---- the generated table ----

struct Case {
  // Position in the table file counted from 1, with comments and blank lines included, so a
  // failure message points at the right row.
  int line;
  std::string op;
  std::string rounding;
  std::vector<std::string> args;
  std::string result;
  std::string flags;
};

// The environment variable takes precedence; otherwise the data directory is looked up beside this
// source file, using the path it was compiled with.
std::string dataDir() {
  if (const char *env = std::getenv("FOLIMOR_TEST_DATA")) return env;
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/data";
}

// Parsed on first use and kept for later calls. A row reads: operation, rounding, operands, "->",
// result, flags, for example "add half_even 1 2 -> 3 -". A file that cannot be opened gives an
// empty list, not an error, so callers have to check the size.
const std::vector<Case> &cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> out;
    std::ifstream in(dataDir() + "/decquad_cases.txt");
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
      ++line;
      if (text.empty() || text[0] == '#') continue;
      std::istringstream words(text);
      // Declared inside the loop so that operands from the previous row do not carry over.
      Case c;
      c.line = line;
      words >> c.op >> c.rounding;
      std::string w;
      while (words >> w && w != "->") c.args.push_back(w);
      words >> c.result >> c.flags;
      out.push_back(c);
    }
    return out;
  }();
  return all;
}

enum rounding roundingByName(const std::string &name) {
  static const std::map<std::string, enum rounding> names = {
      {"half_even", DEC_ROUND_HALF_EVEN}, {"half_up", DEC_ROUND_HALF_UP}, {"half_down", DEC_ROUND_HALF_DOWN},
      {"up", DEC_ROUND_UP},               {"down", DEC_ROUND_DOWN},       {"ceiling", DEC_ROUND_CEILING},
      {"floor", DEC_ROUND_FLOOR},         {"05up", DEC_ROUND_05UP}};
  auto it = names.find(name);
  EXPECT_NE(it, names.end()) << name;
  // The fallback only lets the run continue; the expectation above has already failed the test.
  return it == names.end() ? DEC_ROUND_HALF_EVEN : it->second;
}

// Status in the table's words; the invalid-operation conditions are one group.
std::string flagText(uint32_t status) {
  // The order here fixes the order in the joined text, so the table must list flags the same way:
  // Inexact with Rounded gives "Inexact,Rounded". No flags at all gives "-".
  static const std::pair<uint32_t, const char *> names[] = {
      {DEC_IEEE_754_Invalid_operation, "Invalid"},
      {DEC_Division_by_zero, "DivByZero"},
      {DEC_Overflow, "Overflow"},
      {DEC_Underflow, "Underflow"},
      {DEC_Subnormal, "Subnormal"},
      {DEC_Inexact, "Inexact"},
      {DEC_Rounded, "Rounded"},
      {DEC_Clamped, "Clamped"}};
  std::string out;
  for (const auto &n : names) {
    // The first entry is a mask of several bits, and any one of them is enough to print its name
    // once.
    if (status & n.first) out += (out.empty() ? "" : ",") + std::string(n.second);
  }
  return out.empty() ? "-" : out;
}

typedef decQuad *(*BinaryOp)(decQuad *, const decQuad *, const decQuad *, decContext *);

// Adapter: the total comparison takes no context, but the operation map needs one common
// signature.
decQuad *compareTotal(decQuad *r, const decQuad *a, const decQuad *b, decContext *) {
  return decQuadCompareTotal(r, a, b);
}

// Takes the rounding mode from the context, where runCases has put the one named in the row.
decQuad *toIntegral(decQuad *r, const decQuad *a, decContext *ctx) {
  return decQuadToIntegralValue(r, a, ctx, decContextGetRounding(ctx));
}

// Runs every table case of the given operations; returns how many ran.
int runCases(std::initializer_list<const char *> ops) {
  static const std::map<std::string, BinaryOp> binary = {
      {"add", decQuadAdd},           {"sub", decQuadSubtract},         {"mul", decQuadMultiply},
      {"divint", decQuadDivideInteger}, {"rem", decQuadRemainder},      {"scaleb", decQuadScaleB},
      {"compare", decQuadCompare},   {"comparetotal", compareTotal}};
  int count = 0;
  for (const Case &c : cases()) {
    bool wanted = false;
    for (const char *op : ops) wanted = wanted || c.op == op;
    if (!wanted) continue;
    // Counted before the row is checked, so a malformed row shows up as its own failure and not
    // also as a wrong total.
    ++count;
    SCOPED_TRACE("decquad_cases.txt line " + std::to_string(c.line) + ": " + c.op + " " + c.rounding);
    decContext ctx = quad_context(roundingByName(c.rounding));
    decQuad r;
    std::string got;
    if (c.op == "tostr") {
      // ASSERT macros cannot be used in a function that returns a value, hence the pair of EXPECT
      // and continue.
      EXPECT_EQ(c.args.size(), 1u);
      if (c.args.size() != 1) continue;
      // Here parsing is the operation under test, so it gets the row's rounding and its status is
      // compared.
      decQuadFromString(&r, c.args[0].c_str(), &ctx);
      got = dec_text(r);
    } else if (c.op == "fromint32") {
      decQuadFromInt32(&r, static_cast<int32_t>(std::stol(c.args[0])));
      got = dec_text(r);
    } else if (c.op == "toint32" || c.op == "touint32") {
      // Operands are parsed without ctx, so the flags compared at the end come from the operation
      // alone.
      decQuad a = dec(c.args[0].c_str());
      if (c.op == "toint32") got = std::to_string(decQuadToInt32(&a, &ctx, ctx.round));
      else got = std::to_string(decQuadToUInt32(&a, &ctx, ctx.round));
      // An invalid conversion must return 0. The text is then replaced so that a row can tell this
      // from a genuine 0.
      if (ctx.status & DEC_Invalid_operation) {
        EXPECT_EQ(got, "0");
        got = "invalid";
      }
    } else if (c.op == "tointegral" || c.op == "reduce") {
      decQuad a = dec(c.args[0].c_str());
      if (c.op == "tointegral") toIntegral(&r, &a, &ctx);
      else decQuadReduce(&r, &a, &ctx);
      got = dec_text(r);
    } else {
      auto it = binary.find(c.op);
      // Fails for an operation that a caller asked for but the map does not contain.
      EXPECT_NE(it, binary.end()) << "unknown operation " << c.op;
      if (it == binary.end()) continue;
      EXPECT_EQ(c.args.size(), 2u);
      if (c.args.size() != 2) continue;
      decQuad a = dec(c.args[0].c_str()), b = dec(c.args[1].c_str());
      it->second(&r, &a, &b, &ctx);
      got = dec_text(r);
    }
    // The streamed part is evaluated only when the comparison fails, so building the operand list
    // costs nothing on success.
    EXPECT_EQ(got, c.result) << "operands:" << [&] {
      std::string s;
      for (const auto &a : c.args) s += " " + a;
      return s;
    }();
    EXPECT_EQ(flagText(ctx.status), c.flags);
  }
  return count;
}

TEST(DecQuadTable, EveryLineIsKnown) {
  // Catches a missing or shortened table, which would otherwise make the comparison of totals
  // below pass with few rows or none.
  ASSERT_GT(cases().size(), 300u) << "table not found under " << dataDir();
  int total = runCases({"tostr", "fromint32", "toint32", "touint32", "tointegral", "reduce", "add", "sub", "mul",
                        "divint", "rem", "scaleb", "compare", "comparetotal"});
  // A row whose operation is not in the list is skipped by runCases and makes the total fall
  // short.
  EXPECT_EQ(static_cast<size_t>(total), cases().size());
}

// The lower bounds in this group of tests keep them from passing when rows of that kind are gone
// from the table.
TEST(DecQuadTable, TextConversion) { EXPECT_GT(runCases({"tostr"}), 100); }
TEST(DecQuadTable, AddAndSubtract) { EXPECT_GT(runCases({"add", "sub"}), 100); }
TEST(DecQuadTable, Multiply) { EXPECT_GT(runCases({"mul"}), 40); }
TEST(DecQuadTable, DivideIntegerAndRemainder) { EXPECT_GT(runCases({"divint", "rem"}), 80); }
TEST(DecQuadTable, ScaleB) { EXPECT_GT(runCases({"scaleb"}), 20); }
TEST(DecQuadTable, Compare) { EXPECT_GT(runCases({"compare", "comparetotal"}), 25); }
TEST(DecQuadTable, IntegralAndReduce) { EXPECT_GT(runCases({"tointegral", "reduce"}), 20); }
TEST(DecQuadTable, Int32Conversions) { EXPECT_GT(runCases({"toint32", "touint32", "fromint32"}), 50); }

// ---- properties the table does not show ----

TEST(DecQuad, IsSixteenBytePlainData) {
  EXPECT_EQ(sizeof(decQuad), 16u);
  EXPECT_TRUE(std::is_trivially_copyable<decQuad>::value);
  EXPECT_TRUE(std::is_standard_layout<decQuad>::value);
  decQuad zeroed;
  // Zeroed memory must read as plain 0 with exponent 0, so structures cleared with memset hold a
  // usable value. decQuadZero has to give exactly the same bytes.
  std::memset(&zeroed, 0, sizeof zeroed);
  EXPECT_EQ(dec_text(zeroed), "0");
  decQuad z;
  decQuadZero(&z);
  EXPECT_EQ(std::memcmp(&z, &zeroed, sizeof z), 0);
}

TEST(DecQuad, TextSurvivesRoundTrip) {
  const char *texts[] = {"1.23E+5", "0.000", "1E-7", "-0", "-0.000", "0E+3", "1E-6176", "NaN12", "-sNaN",
                         "-Infinity", "9.999999999999999999999999999999999E+6144",
                         "-0.000001234567890123456789012345678901234"};
  for (const char *t : texts) {
    decContext ctx = quad_context();
    decQuad d;
    decQuadFromString(&d, t, &ctx);
    // Trailing zeros, the sign of zero, exponents and NaN payloads must all come back as written.
    EXPECT_EQ(dec_text(d), t);
    EXPECT_EQ(ctx.status & ~DEC_Subnormal, 0u) << t;
  }
  // Output is normalized in form though not in value: 123 with exponent 2 has its first digit at
  // 10^4, hence 1.23E+4.
  EXPECT_EQ(dec_text(dec("123e2")), "1.23E+4");
}

TEST(DecQuad, LongestTextFitsTheBuffer) {
  // The first two texts have 42 characters before the terminator: one through its long exponent,
  // the other through the zeros after the point.
  const char *texts[] = {"-1.234567890123456789012345678901234E-6143", "-0.000001234567890123456789012345678901234",
                         "-sNaN123456789012345678901234567890123"};
  for (const char *t : texts) {
    // The extra bytes are a guard area filled with a known character, so a write just past the
    // promised size is seen.
    char buf[DECQUAD_String + 8];
    std::memset(buf, 'x', sizeof buf);
    decQuad d = dec(t);
    decQuadToString(&d, buf);
    EXPECT_LT(std::strlen(buf), static_cast<size_t>(DECQUAD_String)) << t;
    EXPECT_EQ(buf[DECQUAD_String], 'x');
  }
}

TEST(DecQuad, ConditionsAreTheSpecificOnes) {
  // The table folds these conditions into "Invalid", so the exact bit is checked here. The integer
  // quotient of 1E+40 and 3 would need 40 digits, more than 34, and is impossible. A zero divisor
  // differs by operation: 5 by 0 is division by zero for the quotient but an invalid operation for
  // the remainder. ScaleB needs an integer as its second operand, which rules out 0.5.
  struct {
    const char *a, *b;
    BinaryOp op;
    uint32_t status;
  } rows[] = {
      {"0", "0", decQuadDivideInteger, DEC_Division_undefined},
      {"1E+40", "3", decQuadDivideInteger, DEC_Division_impossible},
      {"1E+40", "3", decQuadRemainder, DEC_Division_impossible},
      {"5", "0", decQuadDivideInteger, DEC_Division_by_zero},
      {"5", "0", decQuadRemainder, DEC_Invalid_operation},
      {"Infinity", "-Infinity", decQuadAdd, DEC_Invalid_operation},
      {"1", "0.5", decQuadScaleB, DEC_Invalid_operation},
  };
  for (const auto &row : rows) {
    decContext ctx = quad_context();
    decQuad a = dec(row.a), b = dec(row.b), r;
    row.op(&r, &a, &b, &ctx);
    EXPECT_EQ(ctx.status, row.status) << row.a << " " << row.b;
  }
  decContext ctx = quad_context();
  decQuad r;
  decQuadFromString(&r, "1.2x", &ctx);
  EXPECT_EQ(ctx.status, static_cast<uint32_t>(DEC_Conversion_syntax));
  EXPECT_TRUE(decQuadIsNaN(&r));
  // A null text is accepted as input and gives NaN, as bad syntax does.
  decQuadFromString(&r, nullptr, &ctx);
  EXPECT_TRUE(decQuadIsNaN(&r));
}

TEST(DecQuad, NegativeZeroSurvivesCopyNegate) {
  decQuad zero = dec("0"), neg, back, abs;
  // The copy functions change only the sign, so zero becomes -0 and a NaN keeps its payload. An
  // arithmetic negation such as 0 - 0 would give 0 here.
  decQuadCopyNegate(&neg, &zero);
  EXPECT_EQ(dec_text(neg), "-0");
  EXPECT_TRUE(decQuadIsSigned(&neg));
  EXPECT_TRUE(decQuadIsZero(&neg));
  decQuadCopyNegate(&back, &neg);
  EXPECT_EQ(dec_text(back), "0");
  decQuadCopyAbs(&abs, &neg);
  EXPECT_EQ(dec_text(abs), "0");
  decQuad nan = dec("NaN7");
  decQuadCopyNegate(&neg, &nan);
  EXPECT_EQ(dec_text(neg), "-NaN7");
}

TEST(DecQuad, Queries) {
  // The integer column means an exponent of exactly 0, not a whole value: 12E+3 and -0.00 are both
  // 0 there. Zero counts as one digit, and for a NaN the digits are those of its payload.
  // Infinities and NaNs report special markers as their exponent.
  struct {
    const char *text;
    uint32_t zero, finite, infinite, nan, integer, digits;
    int32_t exponent;
  } rows[] = {
      {"0", 1, 1, 0, 0, 1, 1, 0},
      {"-0.00", 1, 1, 0, 0, 0, 1, -2},
      {"123", 0, 1, 0, 0, 1, 3, 0},
      {"1.50", 0, 1, 0, 0, 0, 3, -2},
      {"12E+3", 0, 1, 0, 0, 0, 2, 3},
      {"9999999999999999999999999999999999", 0, 1, 0, 0, 1, 34, 0},
      {"-Infinity", 0, 0, 1, 0, 0, 1, DECFLOAT_Inf},
      {"NaN", 0, 0, 0, 1, 0, 1, DECFLOAT_qNaN},
      {"sNaN123", 0, 0, 0, 1, 0, 3, DECFLOAT_sNaN},
  };
  for (const auto &r : rows) {
    decQuad d = dec(r.text);
    EXPECT_EQ(decQuadIsZero(&d), r.zero) << r.text;
    EXPECT_EQ(decQuadIsFinite(&d), r.finite) << r.text;
    EXPECT_EQ(decQuadIsInfinite(&d), r.infinite) << r.text;
    EXPECT_EQ(decQuadIsNaN(&d), r.nan) << r.text;
    EXPECT_EQ(decQuadIsInteger(&d), r.integer) << r.text;
    EXPECT_EQ(decQuadDigits(&d), r.digits) << r.text;
    EXPECT_EQ(decQuadGetExponent(&d), r.exponent) << r.text;
    EXPECT_EQ(decQuadIsSigned(&d), r.text[0] == '-' ? 1u : 0u) << r.text;
  }
  // 1E-6143 is the smallest normal value; anything nonzero below it, such as 1E-6170, is
  // subnormal.
  decQuad sub = dec("1E-6170"), normal = dec("1E-6143");
  EXPECT_TRUE(decQuadIsSubnormal(&sub));
  EXPECT_FALSE(decQuadIsNormal(&sub));
  EXPECT_TRUE(decQuadIsNormal(&normal));
  decQuad snan = dec("sNaN");
  EXPECT_TRUE(decQuadIsSignaling(&snan));
}

TEST(DecQuad, Int32Limits) {
  // The minimum is written as a subtraction because 2147483648 does not fit in an int before the
  // minus sign is applied.
  const int32_t values[] = {0, 1, -1, 2147483647, -2147483647 - 1};
  for (int32_t v : values) {
    decContext ctx = quad_context();
    decQuad d;
    decQuadFromInt32(&d, v);
    EXPECT_EQ(dec_text(d), std::to_string(v));
    EXPECT_EQ(decQuadToInt32(&d, &ctx, DEC_ROUND_HALF_EVEN), v);
    EXPECT_EQ(ctx.status, 0u);
  }
  decContext ctx = quad_context();
  decQuad d;
  decQuadFromUInt32(&d, 4294967295u);
  EXPECT_EQ(dec_text(d), "4294967295");
  EXPECT_EQ(decQuadToUInt32(&d, &ctx, DEC_ROUND_DOWN), 4294967295u);
  // The value is too large for a signed result, which gives 0 together with Invalid operation, not
  // a wrapped number.
  EXPECT_EQ(decQuadToInt32(&d, &ctx, DEC_ROUND_DOWN), 0);
  EXPECT_EQ(ctx.status, static_cast<uint32_t>(DEC_Invalid_operation));

  decContext exact = quad_context();
  decQuad half = dec("2.5");
  // The plain conversion rounds without reporting it, while the Exact one also sets Inexact.
  // Rounding 2.5 half to even gives 2, and half up gives 3.
  EXPECT_EQ(decQuadToInt32(&half, &exact, DEC_ROUND_HALF_EVEN), 2);
  EXPECT_EQ(exact.status, 0u);
  EXPECT_EQ(decQuadToInt32Exact(&half, &exact, DEC_ROUND_HALF_UP), 3);
  EXPECT_EQ(exact.status, static_cast<uint32_t>(DEC_Inexact));
}

TEST(DecQuad, CoefficientDigitsRoundTrip) {
  const char *texts[] = {"-12345678901234.56789012345678901234", "0", "-0E+7", "7E-6176", "NaN42", "-Infinity",
                         "9.999999999999999999999999999999999E+6144"};
  for (const char *t : texts) {
    decQuad d = dec(t), back;
    uint8_t bcd[DECQUAD_Pmax];
    int32_t sign = decQuadGetCoefficient(&d, bcd);
    EXPECT_EQ(sign != 0, t[0] == '-') << t;
    // For NaN and infinity the exponent is a special marker, and passing it back is what restores
    // the kind of value along with its payload.
    decQuadFromBCD(&back, decQuadGetExponent(&d), bcd, sign);
    EXPECT_EQ(dec_text(back), t);

    unsigned __int128 coef;
    sign = decQuadGetCoefficient128(&d, &coef);
    EXPECT_EQ(sign != 0, t[0] == '-') << t;
    // Only finite values go back through the 128-bit constructor; for the others just the sign is
    // checked.
    if (decQuadIsFinite(&d)) {
      decContext ctx = quad_context();
      decQuadFromCoefficient128(&back, decQuadGetExponent(&d), coef, sign, &ctx);
      EXPECT_EQ(dec_text(back), t);
      EXPECT_EQ(ctx.status & ~DEC_Subnormal, 0u);
    }
  }
  decQuad d = dec("-12345678901234.56789012345678901234");
  uint8_t bcd[DECQUAD_Pmax];
  decQuadGetCoefficient(&d, bcd);
  // Digits are stored one per byte with the most significant first, so index 33 is the units digit
  // of the coefficient.
  EXPECT_EQ(bcd[0], 1);
  EXPECT_EQ(bcd[33], 4);
}

TEST(DecQuad, FromBCDRejectsWhatItCannotHold) {
  uint8_t bcd[DECQUAD_Pmax] = {};
  bcd[33] = 5;
  decQuad d;
  // The exponent range is -6176 to 6111. Although 5E+6112 could be written as 50E+6111, this
  // function does not adjust the coefficient; it returns NaN.
  decQuadFromBCD(&d, 6112, bcd, 0);
  EXPECT_TRUE(decQuadIsNaN(&d));
  decQuadFromBCD(&d, -6177, bcd, 0);
  EXPECT_TRUE(decQuadIsNaN(&d));
  // A byte above 9 is not a decimal digit. The exponent is valid this time, so the digit alone
  // causes the NaN.
  bcd[10] = 10;
  decQuadFromBCD(&d, 0, bcd, 0);
  EXPECT_TRUE(decQuadIsNaN(&d));
}

TEST(DecQuad, Coefficient128Rounds) {
  // 2^128 - 1 = 340282366920938463463374607431768211455 has 39 digits.
  unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  decContext ctx = quad_context();
  decQuad d;
  // Only 34 of the 39 digits fit. Dropping 11455 rounds down, and the exponent rises from -5 to 0,
  // so the result prints without one.
  decQuadFromCoefficient128(&d, -5, max, DECFLOAT_Sign, &ctx);
  EXPECT_EQ(dec_text(d), "-3402823669209384634633746074317682");
  EXPECT_EQ(ctx.status, static_cast<uint32_t>(DEC_Inexact | DEC_Rounded));
  // Status bits accumulate, so a new context is needed to see the overflow on its own.
  ctx = quad_context();
  decQuadFromCoefficient128(&d, 6200, 1, 0, &ctx);
  EXPECT_TRUE(decQuadIsInfinite(&d));
  EXPECT_TRUE(ctx.status & DEC_Overflow);
}

TEST(DecQuad, ContextRoundingAndStatus) {
  decContext ctx;
  decContextDefault(&ctx, DEC_INIT_DECQUAD);
  EXPECT_EQ(ctx.digits, 34);
  EXPECT_EQ(ctx.emax, 6144);
  EXPECT_EQ(ctx.emin, -6143);
  EXPECT_EQ(ctx.clamp, 1);
  EXPECT_EQ(ctx.status, 0u);
  EXPECT_EQ(decContextGetRounding(&ctx), DEC_ROUND_HALF_EVEN);
  decContextSetRounding(&ctx, DEC_ROUND_FLOOR);
  EXPECT_EQ(decContextGetRounding(&ctx), DEC_ROUND_FLOOR);
  // A mode outside the enumeration is refused: the previous mode stays and the context is flagged.
  decContextSetRounding(&ctx, static_cast<enum rounding>(99));
  EXPECT_EQ(decContextGetRounding(&ctx), DEC_ROUND_FLOOR);
  EXPECT_EQ(decContextGetStatus(&ctx), static_cast<uint32_t>(DEC_Invalid_context));
  // Cleared by hand because status is sticky and would otherwise show up in the exact comparisons
  // below.
  decContextClearStatus(&ctx, DEC_Invalid_context);

  decContextSetStatus(&ctx, DEC_Inexact | DEC_Rounded);
  // Save returns only the bits inside the mask: with Inexact and Rounded set, the mask of Inexact
  // and Overflow yields Inexact.
  uint32_t saved = decContextSaveStatus(&ctx, DEC_Inexact | DEC_Overflow);
  EXPECT_EQ(saved, static_cast<uint32_t>(DEC_Inexact));
  decContextClearStatus(&ctx, DEC_Inexact | DEC_Rounded);
  decContextSetStatus(&ctx, DEC_Overflow);
  // Restore rewrites the masked bits from the saved value, so it sets Inexact again and also
  // clears the Overflow raised in between.
  decContextRestoreStatus(&ctx, saved, DEC_Inexact | DEC_Overflow);
  EXPECT_EQ(decContextGetStatus(&ctx), static_cast<uint32_t>(DEC_Inexact));
  EXPECT_EQ(decContextTestStatus(&ctx, DEC_Inexact | DEC_Clamped), static_cast<uint32_t>(DEC_Inexact));

  decContext bad;
  // An unknown kind of context is reported through the status, as the function is not asked for a
  // result here.
  decContextDefault(&bad, 77);
  EXPECT_EQ(bad.status, static_cast<uint32_t>(DEC_Invalid_context));
}

TEST(DecQuad, OperationsAllowAliasedResult) {
  decContext ctx = quad_context();
  decQuad a = dec("1.5"), b = dec("2");
  // The result overwrites an operand, so the operands must be read in full before the result is
  // stored. The chain runs 1.5 + 2 = 3.5, then 3.5 * 2 = 7.0, then the remainder of 7.0 by 3.5,
  // which is 0.0 with its decimal place kept.
  decQuadAdd(&a, &a, &b, &ctx);
  EXPECT_EQ(dec_text(a), "3.5");
  decQuadMultiply(&b, &a, &b, &ctx);
  EXPECT_EQ(dec_text(b), "7.0");
  decQuadRemainder(&b, &b, &a, &ctx);
  EXPECT_EQ(dec_text(b), "0.0");
}

}  // namespace
