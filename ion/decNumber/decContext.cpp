/*
 * Fills in and edits a decimal context owned by the caller; nothing is stored here between calls.
 * decContextDefault() has to come first, since the other functions work on fields it sets. Status
 * bits accumulate until they are cleared, zeroed or restored. The setters return the pointer they
 * were given, so calls can be nested.
 */
#include "decContext.h"

#include <cstring>

extern "C" {

decContext *decContextDefault(decContext *ctx, int32_t kind) {
  // Also clears traps and status, which the decimal formats below leave at zero.
  std::memset(ctx, 0, sizeof *ctx);
  ctx->round = DEC_ROUND_HALF_EVEN;
  ctx->clamp = 1;
  switch (kind) {
    case DEC_INIT_BASE:
      ctx->digits = 9;
      ctx->emax = 999999999;
      ctx->emin = -999999999;
      ctx->round = DEC_ROUND_HALF_UP;
      ctx->traps = DEC_Errors;
      ctx->clamp = 0;
      break;
    case DEC_INIT_DECIMAL32:
      ctx->digits = 7;
      ctx->emax = 96;
      // In the three decimal formats emin is 1 - emax, here 1 - 96 = -95.
      ctx->emin = -95;
      break;
    case DEC_INIT_DECIMAL64:
      ctx->digits = 16;
      ctx->emax = 384;
      ctx->emin = -383;
      break;
    case DEC_INIT_DECIMAL128:
      ctx->digits = 34;
      ctx->emax = 6144;
      ctx->emin = -6143;
      break;
    default:
      // Unknown kind: keep the quad settings and say so.
      ctx->digits = 34;
      ctx->emax = 6144;
      ctx->emin = -6143;
      ctx->status = DEC_Invalid_context;
      break;
  }
  return ctx;
}

enum rounding decContextGetRounding(decContext *ctx) { return ctx->round; }

decContext *decContextSetRounding(decContext *ctx, enum rounding mode) {
  // As unsigned, a negative mode becomes a huge number, so one comparison refuses both ends and
  // the old mode stays.
  if (static_cast<unsigned>(mode) >= static_cast<unsigned>(DEC_ROUND_MAX)) {
    ctx->status |= DEC_Invalid_context;
    return ctx;
  }
  ctx->round = mode;
  return ctx;
}

uint32_t decContextGetStatus(decContext *ctx) { return ctx->status; }

decContext *decContextClearStatus(decContext *ctx, uint32_t mask) {
  ctx->status &= ~mask;
  return ctx;
}

decContext *decContextSetStatus(decContext *ctx, uint32_t status) {
  ctx->status |= status;
  return ctx;
}

decContext *decContextSetStatusQuiet(decContext *ctx, uint32_t status) {
  ctx->status |= status;
  return ctx;
}

decContext *decContextZeroStatus(decContext *ctx) {
  ctx->status = 0;
  return ctx;
}

uint32_t decContextTestStatus(decContext *ctx, uint32_t mask) { return ctx->status & mask; }

uint32_t decContextSaveStatus(decContext *ctx, uint32_t mask) { return ctx->status & mask; }

decContext *decContextRestoreStatus(decContext *ctx, uint32_t newstatus, uint32_t mask) {
  // With status 0x21, newstatus 0x80 and mask 0xA0, bit 0x01 is kept, 0x20 is cleared and 0x80 is
  // set, giving 0x81.
  ctx->status = (ctx->status & ~mask) | (newstatus & mask);
  return ctx;
}

uint32_t decContextTestSavedStatus(uint32_t oldstatus, uint32_t mask) { return oldstatus & mask; }

}  // extern "C"
