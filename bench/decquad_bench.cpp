#include <benchmark/benchmark.h>

#include "decQuad.h"
#include "ion_decimal.h"

namespace {

decContext quadContext() {
  decContext ctx;
  decContextDefault(&ctx, DEC_INIT_DECQUAD);
  return ctx;
}

void BM_FromString(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad d;
  for (auto _ : state) {
    decQuadFromString(&d, "1234567890.123456789012345678901234", &ctx);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_FromString);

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

void BM_Add(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad a, b, r;
  decQuadFromString(&a, "12345678901234567890.12345", &ctx);
  decQuadFromString(&b, "-0.000000000000987654321", &ctx);
  for (auto _ : state) {
    decQuadAdd(&r, &a, &b, &ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Add);

void BM_Multiply(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad a, b, r;
  decQuadFromString(&a, "1234567890123456789012345678.901234", &ctx);
  decQuadFromString(&b, "98765432109876543210.98765", &ctx);
  for (auto _ : state) {
    decQuadMultiply(&r, &a, &b, &ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Multiply);

void BM_DivideInteger(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad a, b, r;
  decQuadFromString(&a, "1234567890123456789012345678901234", &ctx);
  decQuadFromString(&b, "1000000000", &ctx);
  for (auto _ : state) {
    decQuadDivideInteger(&r, &a, &b, &ctx);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DivideInteger);

void BM_ToDouble(benchmark::State &state) {
  decContext ctx = quadContext();
  decQuad d;
  decQuadFromString(&d, "3.141592653589793238462643383279503", &ctx);
  for (auto _ : state) benchmark::DoNotOptimize(ion_decimal_to_double(&d, &ctx));
}
BENCHMARK(BM_ToDouble);

}  // namespace
