// decQuad conversions and arithmetic, each beside a baseline in the same run: the same work
// on a double (strtod, snprintf, the machine's arithmetic), and for the conversion to double
// the way through the decimal's text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "decQuad.h"
#include "ion_decimal.h"

namespace {

// Times decQuad operations next to the same work on a double, so each pair in one report shows
// what the 34-digit arithmetic costs. Every decQuad benchmark takes its own context from
// quadContext; apart from the string conversion, which is itself the work timed, operands are
// parsed before the loop. Operands and results pass through DoNotOptimize, so the compiler can
// neither compute a result ahead nor drop the work.
decContext quadContext() {
  decContext ctx;
  decContextDefault(&ctx, DEC_INIT_DECQUAD);
  return ctx;
}

void BM_FromString(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad d;
  for (auto _ : state) {
    // The text has 10 digits before the point and 24 after it, exactly the 34 a decQuad holds, so
    // the conversion never has to round.
    decQuadFromString(&d, "1234567890.123456789012345678901234", &ctx);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_FromString);

void BM_FromString_Double(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod("1234567890.123456789012345678901234", nullptr));
}
BENCHMARK(BM_FromString_Double);

void BM_ToString(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad d;
  decQuadFromString(&d, "-1234567890.123456789012345678901234", &ctx);
  char buf[DECQUAD_String];
  for (auto _ : state) {
    decQuadToString(&d, buf);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_ToString);

void BM_ToString_Double(benchmark::State &state) {
  double d = -1234567890.123456789012345678901234;
  // Hides the constant from the compiler, so that snprintf is not handed a value known at build
  // time.
  benchmark::DoNotOptimize(d);
  char buf[32];
  for (auto _ : state) {
    // 17 significant digits are enough to read the same double back; here the text is a sign, 17
    // digits and a point, well within the 32 bytes.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_ToString_Double);

void BM_Add(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad a, b, r;
  // The operands together span more than 34 digits, so each addition has to align them and round
  // the result, not just add coefficients.
  decQuadFromString(&a, "12345678901234567890.12345", &ctx);
  decQuadFromString(&b, "-0.000000000000987654321", &ctx);
  for (auto _ : state) {
    decQuadAdd(&r, &a, &b, &ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Add);

void BM_Add_Double(benchmark::State &state) {
  // Neighbouring doubles near a are 2048 apart, so the sum rounds back to a; the machine does the
  // same addition whatever the values.
  double a = 12345678901234567890.12345, b = -0.000000000000987654321;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(a + b);
  }
}
BENCHMARK(BM_Add_Double);

void BM_Multiply(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad a, b, r;
  // 34 digits times 25 digits gives an exact product of 59, which has to be rounded to 34.
  decQuadFromString(&a, "1234567890123456789012345678.901234", &ctx);
  decQuadFromString(&b, "98765432109876543210.98765", &ctx);
  for (auto _ : state) {
    decQuadMultiply(&r, &a, &b, &ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Multiply);

void BM_Multiply_Double(benchmark::State &state) {
  double a = 1234567890123456789012345678.901234, b = 98765432109876543210.98765;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(a * b);
  }
}
BENCHMARK(BM_Multiply_Double);

void BM_DivideInteger(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad a, b, r;
  // A 34-digit number over 10^9 leaves a 25-digit integer quotient. It must fit in 34 digits, or
  // decQuadDivideInteger reports an impossible division instead of a quotient.
  decQuadFromString(&a, "1234567890123456789012345678901234", &ctx);
  decQuadFromString(&b, "1000000000", &ctx);
  for (auto _ : state) {
    decQuadDivideInteger(&r, &a, &b, &ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DivideInteger);

void BM_DivideInteger_Double(benchmark::State &state) {
  double a = 1234567890123456789012345678901234.0, b = 1000000000.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(std::trunc(a / b));
  }
}
BENCHMARK(BM_DivideInteger_Double);

void BM_ToDouble(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad d;
  decQuadFromString(&d, "3.141592653589793238462643383279503", &ctx);
  for (auto _ : state) benchmark::DoNotOptimize(ion_decimal_to_double(&d, &ctx));
}
BENCHMARK(BM_ToDouble);

// The same through the decimal's text.
void BM_ToDouble_ThroughText(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad d;
  decQuadFromString(&d, "3.141592653589793238462643383279503", &ctx);
  char buf[DECQUAD_String];
  // decQuadToString returns the buffer it filled, so the text goes straight to strtod.
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(decQuadToString(&d, buf), nullptr));
}
BENCHMARK(BM_ToDouble_ThroughText);

}  // namespace
