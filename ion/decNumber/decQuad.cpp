// decQuad arithmetic: 34-digit coefficients in unsigned 128-bit integers,
// wider intermediates (products, aligned sums, scaled dividends) in a small
// 256-bit integer.  Every result goes through finish(), which rounds once.
#include "decQuad.h"

#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr int kPmax = 34;
constexpr int32_t kEtiny = -6176;  // smallest exponent
// With 34 digits, this exponent puts the leading digit at 6111 + 33 = 6144, so the largest finite
// value is 9.99...E+6144. A larger exponent with a short coefficient can still be stored after
// finish() pads the coefficient with zeros.
constexpr int32_t kEtop = 6111;    // largest exponent (clamped)
constexpr int32_t kEmin = -6143;   // smallest normal adjusted exponent
// Bound on the scale operand in decQuadScaleB, in either direction: 2 * (6144 + 34) = 12356.
constexpr int32_t kScaleLimit = 2 * (6144 + 34);

// Layout: longs[0] holds coefficient bits 0-63; longs[1] holds coefficient
// bits 64-112 in bits 0-48, the exponent as 14-bit two's complement in bits
// 49-62 and the sign in bit 63.  Exponent codes outside -6176..6111 mark the
// special values.
constexpr uint64_t kCoefHighMask = (uint64_t(1) << 49) - 1;
constexpr int kExpShift = 49;
constexpr uint32_t kExpMask = 0x3FFF;
// The three special codes lie at 8189 to 8191 when read as positive numbers, above the top
// exponent 6111, so no finite exponent can collide with them.
constexpr uint32_t kCodeInf = 0x1FFF;
constexpr uint32_t kCodeQNaN = 0x1FFE;
constexpr uint32_t kCodeSNaN = 0x1FFD;

enum Kind { kFinite, kInf, kQNaN, kSNaN };

// Unpacked form that the arithmetic works on. For NaNs coef carries the payload, for infinities it
// is zero, and exp is meaningful for finite values only. Operands are unpacked into local copies
// before a result is written, which lets the arithmetic functions store their result over an
// operand.
struct Num {
  bool neg;
  Kind kind;
  int32_t exp;
  u128 coef;
};

constexpr u128 pow10_128(int n) {
  u128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// Holds 10^0 to 10^38. 10^38 is the largest power of ten below 2^128, so a valid index is 0 to 38.
struct Pow10Table {
  u128 v[39];
  constexpr Pow10Table() : v() {
    for (int i = 0; i < 39; ++i) v[i] = pow10_128(i);
  }
};
constexpr Pow10Table kPow10{};
constexpr u128 kCoefLimit = pow10_128(kPmax);  // 10^34
// 10^19 is the largest power of ten that fits in a 64-bit limb, so the wide helpers scale and
// split by 19 digits per step.
constexpr uint64_t kPow19 = 10000000000000000000ULL;

// Binary search for the smallest count whose power of ten exceeds c. For c = 1000 the test against
// 10^3 succeeds, so the answer is 4. Zero counts as one digit. The midpoint stays at 38 or below,
// inside the table.
int digits128(u128 c) {
  int lo = 1, hi = 39;  // answer in [lo, hi]
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (c >= kPow10.v[mid]) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// ---- 256-bit unsigned integer (little-endian 64-bit limbs) ----

struct U256 {
  uint64_t w[4];
};

U256 make256(u128 v) {
  U256 r{};
  r.w[0] = static_cast<uint64_t>(v);
  r.w[1] = static_cast<uint64_t>(v >> 64);
  return r;
}

bool zero256(const U256 &a) { return (a.w[0] | a.w[1] | a.w[2] | a.w[3]) == 0; }
bool fits128(const U256 &a) { return (a.w[2] | a.w[3]) == 0; }
u128 low128(const U256 &a) { return (u128(a.w[1]) << 64) | a.w[0]; }

int cmp256(const U256 &a, const U256 &b) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// A carry out of the top limb is lost, so the sum must stay below 2^256. Aligned coefficients in
// addImpl have at most 69 digits, well under that limit.
U256 add256(const U256 &a, const U256 &b) {
  U256 r{};
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    u128 s = u128(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<uint64_t>(s);
    carry = s >> 64;
  }
  return r;
}

// a - b, a >= b.
U256 sub256(const U256 &a, const U256 &b) {
  U256 r{};
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t x = a.w[i], y = b.w[i];
    uint64_t d = x - y - borrow;
    // The incoming borrow must be considered when the limbs are equal: x = y = 0 with a borrow
    // wraps around and has to borrow again from the next limb.
    borrow = (x < y || (x == y && borrow)) ? 1 : 0;
    r.w[i] = d;
  }
  return r;
}

// a * m, assuming no overflow past 256 bits.
U256 mulSmall(const U256 &a, uint64_t m) {
  U256 r{};
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    // The largest product of two 64-bit limbs plus a 64-bit carry still fits in 128 bits, so no
    // carry is lost between limbs.
    u128 p = u128(a.w[i]) * m + carry;
    r.w[i] = static_cast<uint64_t>(p);
    carry = p >> 64;
  }
  return r;
}

// Schoolbook multiplication of two 2-limb numbers. Each step adds a product, the limb already
// stored and a carry, at most (2^64-1)^2 + 2 * (2^64-1) = 2^128 - 1, so the intermediate cannot
// overflow.
U256 mul128(u128 a, u128 b) {
  uint64_t x[2] = {static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
  uint64_t y[2] = {static_cast<uint64_t>(b), static_cast<uint64_t>(b >> 64)};
  U256 r{};
  for (int i = 0; i < 2; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      u128 p = u128(x[i]) * y[j] + r.w[i + j] + carry;
      r.w[i + j] = static_cast<uint64_t>(p);
      carry = p >> 64;
    }
    r.w[i + 2] = static_cast<uint64_t>(carry);
  }
  return r;
}

// a * 10^n, assuming the result fits.
U256 mulPow10(U256 a, int n) {
  while (n >= 19) {
    a = mulSmall(a, kPow19);
    n -= 19;
  }
  if (n > 0) a = mulSmall(a, static_cast<uint64_t>(kPow10.v[n]));
  return a;
}

// a /= d, returns the remainder.
uint64_t divSmall(U256 &a, uint64_t d) {
  u128 rem = 0;
  for (int i = 3; i >= 0; --i) {
    // rem is below d, so cur / d fits in one limb and the cast loses nothing. d must not be zero.
    u128 cur = (rem << 64) | a.w[i];
    a.w[i] = static_cast<uint64_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<uint64_t>(rem);
}

int bitLength256(const U256 &a) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i]) return i * 64 + 64 - __builtin_clzll(a.w[i]);
  }
  return 0;
}

// The bit shifted out of the top limb is discarded, so the input must be below 2^255.
U256 shl1(const U256 &a) {
  U256 r{};
  for (int i = 3; i >= 0; --i) r.w[i] = (a.w[i] << 1) | (i ? a.w[i - 1] >> 63 : 0);
  return r;
}

// q = a / b, r = a % b, b != 0.
void divmod256(const U256 &a, const U256 &b, U256 &q, U256 &r) {
  if (fits128(a) && fits128(b)) {
    u128 x = low128(a), y = low128(b);
    q = make256(x / y);
    r = make256(x % y);
    return;
  }
  q = U256{};
  r = U256{};
  for (int i = bitLength256(a) - 1; i >= 0; --i) {
    r = shl1(r);
    r.w[0] |= (a.w[i / 64] >> (i % 64)) & 1;
    // Before the shift r was below b, so one subtraction is enough to bring it back below b, and
    // the quotient bit is 0 or 1.
    if (cmp256(r, b) >= 0) {
      r = sub256(r, b);
      q.w[i / 64] |= uint64_t(1) << (i % 64);
    }
  }
}

// Strips 19 digits at a time until the rest fits the 128-bit count. Each division rounds down,
// which removes exactly 19 digits from the count whatever the remainder was.
int digits256(const U256 &a) {
  if (fits128(a)) return digits128(low128(a));
  U256 t = a;
  int n = 0;
  while (!fits128(t)) {
    divSmall(t, kPow19);
    n += 19;
  }
  return n + (zero256(t) ? 0 : digits128(low128(t)));
}

// ---- packing ----

Num unpack(const decQuad *d) {
  Num n;
  uint64_t hi = d->longs[1];
  n.neg = (hi >> 63) != 0;
  uint32_t code = static_cast<uint32_t>(hi >> kExpShift) & kExpMask;
  n.coef = (u128(hi & kCoefHighMask) << 64) | d->longs[0];
  n.exp = 0;
  if (code == kCodeInf) {
    n.kind = kInf;
    n.coef = 0;
  } else if (code == kCodeQNaN || code == kCodeSNaN) {
    n.kind = code == kCodeQNaN ? kQNaN : kSNaN;
    if (n.coef >= kPow10.v[kPmax - 1]) n.coef = 0;
  } else {
    // Sign-extends the 14-bit exponent by hand: code 0x3FFF gives 16383 - 16384 = -1, and 0x27E0
    // gives 10208 - 16384 = -6176.
    int32_t e = code >= 0x2000 ? static_cast<int32_t>(code) - 0x4000 : static_cast<int32_t>(code);
    if (e < kEtiny || e > kEtop) {
      // Not a value this library writes: read it as a NaN.
      n.kind = kQNaN;
      n.coef = 0;
    } else {
      n.kind = kFinite;
      n.exp = e;
      if (n.coef >= kCoefLimit) n.coef = 0;
    }
  }
  return n;
}

// Does no range checks. Callers must pass a coefficient below 10^34, which fits the 113 available
// bits, and for finite values an exponent from -6176 to 6111. Anything wider would be cut off
// silently by the masks.
decQuad *pack(decQuad *r, const Num &n) {
  uint32_t code;
  u128 coef = n.coef;
  switch (n.kind) {
    case kInf: code = kCodeInf; coef = 0; break;
    case kQNaN: code = kCodeQNaN; break;
    case kSNaN: code = kCodeSNaN; break;
    default: code = static_cast<uint32_t>(n.exp) & kExpMask; break;
  }
  r->longs[0] = static_cast<uint64_t>(coef);
  r->longs[1] = (static_cast<uint64_t>(coef >> 64) & kCoefHighMask) | (uint64_t(code) << kExpShift) |
                (n.neg ? uint64_t(1) << 63 : 0);
  return r;
}

decQuad *packFinite(decQuad *r, bool neg, u128 coef, int32_t exp) {
  return pack(r, Num{neg, kFinite, exp, coef});
}

// The default NaN is quiet, positive and has a zero payload.
decQuad *packNaN(decQuad *r) { return pack(r, Num{false, kQNaN, 0, 0}); }

// Adds the flag and returns the default NaN. Status bits accumulate: the code here only ORs them
// in and does not clear earlier ones.
decQuad *invalid(decQuad *r, decContext *set, uint32_t flag) {
  set->status |= flag;
  return packNaN(r);
}

// ---- rounding ----

struct Dropped {
  int top;    // first dropped digit
  bool rest;  // any further dropped digit non-zero
};

// c /= 10^d, reporting what was dropped.
Dropped dropDigits(U256 &c, int64_t d) {
  Dropped dr{0, false};
  if (d <= 0) return dr;
  // This test on the 64-bit count also has to come before the cast to int, since a parsed exponent
  // can make d enormous.
  if (d > 80) {  // c < 10^78: everything goes, the first dropped digit is 0
    dr.rest = !zero256(c);
    c = U256{};
    return dr;
  }
  int k = static_cast<int>(d) - 1;
  while (k > 0) {
    int s = k < 19 ? k : 19;
    if (divSmall(c, static_cast<uint64_t>(kPow10.v[s])) != 0) dr.rest = true;
    k -= s;
  }
  dr.top = static_cast<int>(divSmall(c, 10));
  return dr;
}

// Decides whether the kept coefficient goes up by one in magnitude. The sign matters only for the
// ceiling and floor modes.
bool roundsUp(enum rounding mode, bool neg, u128 kept, const Dropped &dr) {
  bool any = dr.top != 0 || dr.rest;
  // An exact result must return here, or the directed modes such as DEC_ROUND_UP would increment a
  // value that lost nothing.
  if (!any) return false;
  switch (mode) {
    case DEC_ROUND_CEILING: return !neg;
    case DEC_ROUND_FLOOR: return neg;
    case DEC_ROUND_UP: return true;
    case DEC_ROUND_DOWN: return false;
    case DEC_ROUND_HALF_UP: return dr.top >= 5;
    case DEC_ROUND_HALF_DOWN: return dr.top > 5 || (dr.top == 5 && dr.rest);
    case DEC_ROUND_05UP: {
      // Incrementing only a last digit of 0 or 5 avoids an inexact result that ends in 0 or 5, so
      // a later rounding to fewer digits cannot mistake it for an exact value or a tie.
      unsigned last = static_cast<unsigned>(kept % 10);
      return last == 0 || last == 5;
    }
    case DEC_ROUND_HALF_EVEN:
    default:
      // On an exact tie the odd coefficient moves: 2.5 stays at 2 and 3.5 becomes 4.
      return dr.top > 5 || (dr.top == 5 && (dr.rest || (kept & 1)));
  }
}

enum rounding modeOf(const decContext *set) {
  // The unsigned comparison also catches negative values, so an invalid mode falls back to
  // half-even.
  return static_cast<unsigned>(set->round) < static_cast<unsigned>(DEC_ROUND_MAX) ? set->round
                                                                                  : DEC_ROUND_HALF_EVEN;
}

// Delivers infinity or the largest finite value, depending on whether the rounding mode moves away
// from zero for this sign. With ceiling, a positive overflow becomes infinity while a negative one
// stops at -(10^34 - 1)E+6111.
decQuad *overflow(decQuad *r, bool neg, decContext *set) {
  set->status |= DEC_Overflow | DEC_Inexact | DEC_Rounded;
  bool inf;
  switch (modeOf(set)) {
    case DEC_ROUND_DOWN:
    case DEC_ROUND_05UP: inf = false; break;
    case DEC_ROUND_CEILING: inf = !neg; break;
    case DEC_ROUND_FLOOR: inf = neg; break;
    default: inf = true; break;
  }
  if (inf) return pack(r, Num{neg, kInf, 0, 0});
  return packFinite(r, neg, kCoefLimit - 1, kEtop);
}

// The value (-1)^neg × (c + sticky) × 10^exp, where `sticky` stands for a
// non-zero tail below the last digit of c, rounded to a decQuad.
decQuad *finish(decQuad *r, bool neg, U256 c, bool sticky, int64_t exp, decContext *set) {
  uint32_t st = 0;
  if (zero256(c) && !sticky) {
    // A zero has no digits to round, so only its exponent is pulled into range. The sign is kept.
    int64_t e = exp < kEtiny ? kEtiny : (exp > kEtop ? kEtop : exp);
    if (e != exp) set->status |= DEC_Clamped;
    return packFinite(r, neg, 0, static_cast<int32_t>(e));
  }
  int n = digits256(c);
  // The exponent at which exactly 34 digits remain. With 36 digits at exponent 0 it is 36 + 0 - 34
  // = 2, so two digits must go. If it is below exp, the coefficient has room to spare.
  int64_t expMin = n + exp - kPmax;
  if (expMin > kEtop) return overflow(r, neg, set);
  // Equivalent to an adjusted exponent below kEmin. It is judged before rounding, so a value that
  // rounds up to the smallest normal number still gets the subnormal flags.
  bool subnormal = expMin < kEtiny;
  if (subnormal) expMin = kEtiny;
  if (exp < expMin || sticky) {
    Dropped dr = dropDigits(c, expMin - exp);
    dr.rest = dr.rest || sticky;
    bool changed = dr.top != 0 || dr.rest;
    u128 q = low128(c);
    if (roundsUp(modeOf(set), neg, q, dr)) {
      ++q;
      // Rounding 34 nines up gives 10^34, one digit too long. It becomes 10^33 with the exponent
      // one higher, which is the same value.
      if (q == kCoefLimit) {
        q = kPow10.v[kPmax - 1];
        ++expMin;
      }
    }
    // The carry above may have pushed the exponent past the top, so the range has to be checked a
    // second time. The flags gathered later are not set in that case, since overflow() reports its
    // own.
    if (expMin > kEtop) return overflow(r, neg, set);
    if (changed && subnormal) st |= DEC_Underflow;
    if (subnormal) st |= DEC_Subnormal;
    if (changed) st |= DEC_Inexact;
    // Rounded is raised even when only zeros were dropped, while Inexact needs a non-zero digit to
    // be lost.
    st |= DEC_Rounded;
    if (q == 0) st |= DEC_Clamped;
    set->status |= st;
    return packFinite(r, neg, q, static_cast<int32_t>(expMin));
  }
  if (subnormal) st |= DEC_Subnormal;
  // Here exp is at least expMin, so c has at most 34 digits and taking the low 128 bits loses
  // nothing.
  u128 q = low128(c);
  if (exp > kEtop) {
    // Fold down: pad the coefficient so the exponent fits.
    st |= DEC_Clamped;
    // expMin did not exceed kEtop, so digits plus padding is at most 34 and the product stays
    // below 10^34. For 1E+6144 the padding is 33 zeros, giving 10^33 at exponent 6111.
    q *= kPow10.v[exp - kEtop];
    exp = kEtop;
  }
  set->status |= st;
  return packFinite(r, neg, q, static_cast<int32_t>(exp));
}

// Rounds a finite value to exponent `target` (when its exponent is lower).
// Returns the coefficient; `changed` tells whether non-zero digits went.
u128 rescaleDown(const Num &a, int32_t target, enum rounding mode, bool &changed) {
  changed = false;
  if (a.exp >= target) return a.coef;
  U256 c = make256(a.coef);
  Dropped dr = dropDigits(c, static_cast<int64_t>(target) - a.exp);
  changed = dr.top != 0 || dr.rest;
  u128 q = low128(c);
  if (roundsUp(mode, a.neg, q, dr)) ++q;
  return q;
}

// NaN operands: a signaling NaN wins (and is quietened, Invalid_operation),
// then a quiet one, first operand first.
bool nanResult(decQuad *r, const Num &a, const Num &b, decContext *set) {
  const Num *pick = nullptr;
  if (a.kind == kSNaN) pick = &a;
  else if (b.kind == kSNaN) pick = &b;
  if (pick) {
    set->status |= DEC_Invalid_operation;
    pack(r, Num{pick->neg, kQNaN, 0, pick->coef});
    return true;
  }
  if (a.kind == kQNaN) pick = &a;
  else if (b.kind == kQNaN) pick = &b;
  if (pick) {
    pack(r, *pick);
    return true;
  }
  return false;
}

bool nanResult1(decQuad *r, const Num &a, decContext *set) { return nanResult(r, a, a, set); }

bool isNaNKind(Kind k) { return k == kQNaN || k == kSNaN; }

// Exponent of the leading digit in scientific notation: 123E-2 is 1.23, so -2 + 3 - 1 = 0. A zero
// counts as one digit, so callers treat zeros separately where magnitude matters.
int32_t adjusted(const Num &a) { return a.exp + digits128(a.coef) - 1; }

// Compares two non-NaN values: -1, 0 or 1.
int compareValues(const Num &a, const Num &b) {
  if (a.kind == kInf || b.kind == kInf) {
    int va = a.kind == kInf ? (a.neg ? -1 : 1) : 0;
    int vb = b.kind == kInf ? (b.neg ? -1 : 1) : 0;
    if (a.kind == kInf && b.kind == kInf) return va == vb ? 0 : (va < vb ? -1 : 1);
    if (a.kind == kInf) return va;
    return -vb;
  }
  bool az = a.coef == 0, bz = b.coef == 0;
  // Zeros are equal whatever their signs and exponents.
  if (az && bz) return 0;
  if (az) return b.neg ? 1 : -1;
  if (bz) return a.neg ? -1 : 1;
  if (a.neg != b.neg) return a.neg ? -1 : 1;
  int m;
  int32_t aa = adjusted(a), ab = adjusted(b);
  // Different leading-digit positions settle the order without scaling. When they match, the
  // exponents differ by at most 33, since digit counts run from 1 to 34, so the scaling below fits
  // easily in 256 bits.
  if (aa != ab) {
    m = aa < ab ? -1 : 1;
  } else {
    U256 x = make256(a.coef), y = make256(b.coef);
    if (a.exp > b.exp) x = mulPow10(x, a.exp - b.exp);
    else if (b.exp > a.exp) y = mulPow10(y, b.exp - a.exp);
    m = cmp256(x, y);
  }
  return a.neg ? -m : m;
}

decQuad *fromSmall(decQuad *r, int v) { return packFinite(r, v < 0, static_cast<u128>(v < 0 ? -v : v), 0); }

decQuad *addImpl(decQuad *r, const decQuad *pa, const decQuad *pb, bool subtract, decContext *set) {
  Num a = unpack(pa), b = unpack(pb);
  if (nanResult(r, a, b, set)) return r;
  // The sign is flipped only after the NaN check, so a NaN subtrahend keeps its original sign in
  // the result.
  if (subtract) b.neg = !b.neg;
  if (a.kind == kInf || b.kind == kInf) {
    if (a.kind == kInf && b.kind == kInf && a.neg != b.neg) return invalid(r, set, DEC_Invalid_operation);
    return pack(r, a.kind == kInf ? a : b);
  }
  int32_t exp = a.exp < b.exp ? a.exp : b.exp;
  // A zero sum of operands with opposite signs is positive except in floor mode, where it is
  // negative.
  bool negZero = modeOf(set) == DEC_ROUND_FLOOR && a.neg != b.neg;
  if (a.coef == 0 && b.coef == 0) return finish(r, (a.neg && b.neg) || negZero, U256{}, false, exp, set);
  if (a.coef == 0 || b.coef == 0) {
    const Num &x = a.coef == 0 ? b : a;
    // Padding beyond one digit past the precision is dropped again anyway.
    int32_t e = exp > x.exp - kPmax - 1 ? exp : x.exp - kPmax - 1;
    return finish(r, x.neg, mulPow10(make256(x.coef), x.exp - e), false, e, set);
  }
  Num t = a.exp >= b.exp ? a : b;  // larger exponent
  Num o = a.exp >= b.exp ? b : a;
  int tlen = digits128(t.coef);
  int olen = digits128(o.coef);
  // Position below which the smaller-exponent operand can affect only the direction of rounding.
  // For t = 1E+50 it is 50 + 1 - 36 = 15.
  int32_t floorExp = t.exp + (tlen - kPmax - 2 < -1 ? tlen - kPmax - 2 : -1);
  // Replacing a tiny operand by a single unit avoids aligning exponents thousands apart. With t =
  // 1E+50 and o = 7E-20, o becomes 1E+15 and the sum is 10^35 + 1, whose tail still marks the
  // result inexact. If the operand is not replaced, the scaled t has at most 69 digits.
  if (olen + o.exp - 1 < floorExp) {
    // Far below the rounding digit: any such tail rounds alike.
    o.coef = 1;
    o.exp = floorExp;
  }
  U256 tc = mulPow10(make256(t.coef), t.exp - o.exp);
  U256 oc = make256(o.coef);
  if (t.neg == o.neg) return finish(r, t.neg, add256(tc, oc), false, o.exp, set);
  int c = cmp256(tc, oc);
  if (c == 0) return finish(r, negZero, U256{}, false, o.exp, set);
  if (c > 0) return finish(r, t.neg, sub256(tc, oc), false, o.exp, set);
  // A larger exponent does not mean a larger magnitude: 1E+1 minus 50E+0 ends here with the sign
  // of the second operand.
  return finish(r, o.neg, sub256(oc, tc), false, o.exp, set);
}

// Integer division of finite a by finite non-zero b; the caller has ruled
// out the trivial cases.  Returns false when the quotient needs more than 34
// digits.  `rem` is at exponent min(a.exp, b.exp).
bool divideFinite(const Num &a, const Num &b, u128 &quot, U256 &rem) {
  // A leading-digit distance above 34 means the quotient exceeds 10^34. Rejecting it here also
  // keeps the scaled dividend to at most 68 digits. Callers handle distances of -2 and below,
  // which bounds the scaled divisor as well.
  int32_t expdiff = adjusted(a) - adjusted(b);
  if (expdiff > kPmax) return false;
  U256 x = make256(a.coef), y = make256(b.coef);
  if (a.exp >= b.exp) x = mulPow10(x, a.exp - b.exp);
  else y = mulPow10(y, b.exp - a.exp);
  U256 q;
  divmod256(x, y, q, rem);
  // A distance of exactly 34 can go either way: 1E+34 divided by 1 needs 35 digits and fails,
  // while divided by 9 it fits.
  if (!fits128(q) || low128(q) >= kCoefLimit) return false;
  quot = low128(q);
  return true;
}

// Digits of a coefficient below 10^38, most significant first; returns the count.
int coefText(u128 c, char *out) {
  char tmp[40];
  int n = 0;
  do {
    uint64_t chunk = static_cast<uint64_t>(c % kPow19);
    c /= kPow19;
    for (int i = 0; i < 19; ++i) {
      tmp[n++] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
      // Stopping early is allowed only in the topmost chunk. Lower chunks must write all 19
      // digits, or inner zeros would vanish: 10^19 is a chunk of 19 zeros followed by the chunk 1.
      if (c == 0 && chunk == 0) break;
    }
  } while (c != 0);
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

char lower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Case-insensitive for s, but word itself must be in lower case. The whole string has to match, so
// trailing characters are rejected.
bool matchWord(const char *s, const char *word) {
  for (; *word; ++s, ++word) {
    if (lower(*s) != *word) return false;
  }
  return *s == '\0';
}

// "nan"/"snan" payload after the word: digits only, at most 33 significant.
bool parsePayload(const char *s, u128 &payload) {
  payload = 0;
  int sig = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    // Leading zeros do not count toward the 33-digit limit. An empty payload is accepted and gives
    // zero.
    if (sig == 0 && *s == '0') continue;
    if (++sig > kPmax - 1) return false;
    payload = payload * 10 + static_cast<unsigned>(*s - '0');
  }
  return true;
}

// Shared by the four integer conversions. On invalid input it sets Invalid_operation and leaves
// out at 0. Inexact is raised only if exact is set and the rounded value is in range.
void toInt32Impl(const decQuad *dq, decContext *set, enum rounding round, bool isUnsigned, bool exact,
                 uint32_t &out) {
  Num a = unpack(dq);
  out = 0;
  if (a.kind != kFinite) {
    set->status |= DEC_Invalid_operation;
    return;
  }
  if (static_cast<unsigned>(round) >= static_cast<unsigned>(DEC_ROUND_MAX)) round = DEC_ROUND_HALF_EVEN;
  bool changed = false;
  u128 mag;
  if (a.exp >= 0) {
    // More than 10 integer digits cannot fit in 32 bits. The check also keeps the table index and
    // the product below within bounds. Zero is exempt, since 0E+6000 is a valid 0.
    if (a.coef != 0 && digits128(a.coef) + a.exp > 10) {
      set->status |= DEC_Invalid_operation;
      return;
    }
    mag = a.coef == 0 ? 0 : a.coef * kPow10.v[a.exp];
  } else {
    mag = rescaleDown(a, 0, round, changed);
  }
  // The limit applies to the rounded magnitude. An unsigned conversion therefore accepts -0.3 if
  // it rounds to 0 but rejects -1, and a signed one accepts a magnitude of 2^31 only for negative
  // values.
  u128 limit = isUnsigned ? (a.neg ? 0 : 0xFFFFFFFFu) : (a.neg ? 0x80000000u : 0x7FFFFFFFu);
  if (mag > limit) {
    set->status |= DEC_Invalid_operation;
    return;
  }
  if (exact && changed) set->status |= DEC_Inexact;
  // Negation modulo 2^32 yields the two's complement pattern, including for 0x80000000.
  if (a.neg) out = static_cast<uint32_t>(0u - static_cast<uint32_t>(mag));
  else out = static_cast<uint32_t>(mag);
}

}  // namespace

extern "C" {

// Parses the sign, then either a special word or digits with an optional point and exponent, and
// rounds once through finish(). The whole string must be consumed. A null pointer or malformed
// text gives NaN with DEC_Conversion_syntax.
decQuad *decQuadFromString(decQuad *result, const char *string, decContext *set) {
  if (!string) return invalid(result, set, DEC_Conversion_syntax);
  const char *s = string;
  bool neg = false;
  if (*s == '+' || *s == '-') {
    neg = *s == '-';
    ++s;
  }
  if ((*s < '0' || *s > '9') && *s != '.') {
    u128 payload;
    if (matchWord(s, "inf") || matchWord(s, "infinity")) return pack(result, Num{neg, kInf, 0, 0});
    // The tests stop at the first mismatch, so a short string is not read past its terminator.
    if (lower(s[0]) == 'n' && lower(s[1]) == 'a' && lower(s[2]) == 'n' && parsePayload(s + 3, payload))
      return pack(result, Num{neg, kQNaN, 0, payload});
    if (lower(s[0]) == 's' && lower(s[1]) == 'n' && lower(s[2]) == 'a' && lower(s[3]) == 'n' &&
        parsePayload(s + 4, payload))
      return pack(result, Num{neg, kSNaN, 0, payload});
    return invalid(result, set, DEC_Conversion_syntax);
  }
  // Digits: keep the first 38 significant ones, count the rest.
  u128 coef = 0;
  int kept = 0;
  int64_t dropped = 0;  // significant digits beyond the kept ones
  bool sticky = false;
  int64_t fracDigits = 0;
  int64_t allDigits = 0;
  bool point = false;
  for (;; ++s) {
    if (*s == '.') {
      if (point) return invalid(result, set, DEC_Conversion_syntax);
      point = true;
      continue;
    }
    if (*s < '0' || *s > '9') break;
    ++allDigits;
    if (point) ++fracDigits;
    unsigned dgt = static_cast<unsigned>(*s - '0');
    // Leading zeros are not kept, but those after the point have already been counted in
    // fracDigits: 0.001 gives coefficient 1 with three fraction digits.
    if (kept == 0 && dgt == 0) continue;
    // 38 digits fit in 128 bits and are four more than the result can hold, so the rounding digit
    // is exact and sticky covers what follows.
    if (kept < 38) {
      coef = coef * 10 + dgt;
      ++kept;
    } else {
      ++dropped;
      if (dgt) sticky = true;
    }
  }
  if (allDigits == 0) return invalid(result, set, DEC_Conversion_syntax);
  int64_t exp = 0;
  if (*s == 'e' || *s == 'E') {
    ++s;
    bool eneg = false;
    if (*s == '+' || *s == '-') {
      eneg = *s == '-';
      ++s;
    }
    if (*s < '0' || *s > '9') return invalid(result, set, DEC_Conversion_syntax);
    for (; *s >= '0' && *s <= '9'; ++s) {
      // After saturation the loop still consumes digits, so a very long exponent is not mistaken
      // for a syntax error. The cap keeps the later additions inside 64 bits.
      if (exp < 1000000000000000LL) exp = exp * 10 + (*s - '0');  // saturates far outside any range
    }
    if (eneg) exp = -exp;
  }
  if (*s != '\0') return invalid(result, set, DEC_Conversion_syntax);
  // Each fraction digit lowers the exponent and each digit left out of coef raises it. For 12.5e3
  // the coefficient is 125 and the exponent is 3 - 1 = 2.
  exp = exp - fracDigits + dropped;
  return finish(result, neg, make256(coef), sticky, exp, set);
}

// The buffer must hold up to 43 characters including the terminator: a sign, 34 digits, a point, E
// with its sign, and four exponent digits. Trailing zeros are kept, so 110E-2 prints as 1.10.
char *decQuadToString(const decQuad *dq, char *string) {
  Num a = unpack(dq);
  char *p = string;
  if (a.neg) *p++ = '-';
  if (a.kind == kInf) {
    // The length 9 includes the terminating zero, so this path needs no separate one.
    std::memcpy(p, "Infinity", 9);
    return string;
  }
  if (a.kind != kFinite) {
    if (a.kind == kSNaN) *p++ = 's';
    std::memcpy(p, "NaN", 3);
    p += 3;
    if (a.coef != 0) p += coefText(a.coef, p);
    *p = '\0';
    return string;
  }
  char digits[40];
  int n = coefText(a.coef, digits);
  int32_t adj = a.exp + n - 1;
  // Plain notation is used for exponents up to 0 while the leading digit is no further down than
  // 10^-6. So 123E-5 prints as 0.00123, but 1E-7 and 1E+3 use an exponent.
  if (a.exp <= 0 && adj >= -6) {
    if (a.exp == 0) {
      std::memcpy(p, digits, n);
      p += n;
    } else {
      int intDigits = n + a.exp;  // digits before the point
      if (intDigits > 0) {
        std::memcpy(p, digits, intDigits);
        p += intDigits;
        *p++ = '.';
        std::memcpy(p, digits + intDigits, n - intDigits);
        p += n - intDigits;
      } else {
        *p++ = '0';
        *p++ = '.';
        // For 123E-5, intDigits is 3 - 5 = -2, so two zeros follow the point.
        for (int i = 0; i < -intDigits; ++i) *p++ = '0';
        std::memcpy(p, digits, n);
        p += n;
      }
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, n - 1);
      p += n - 1;
    }
    *p++ = 'E';
    *p++ = adj < 0 ? '-' : '+';
    u128 e = static_cast<u128>(adj < 0 ? -adj : adj);
    p += coefText(e, p);
  }
  *p = '\0';
  return string;
}

decQuad *decQuadFromInt32(decQuad *result, int32_t n) {
  // Negating in unsigned arithmetic avoids the overflow that -n would cause for the smallest
  // int32_t.
  uint32_t mag = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return packFinite(result, n < 0, mag, 0);
}

decQuad *decQuadFromUInt32(decQuad *result, uint32_t n) { return packFinite(result, false, n, 0); }

// Does not report Inexact when a fraction is rounded away. decQuadToInt32Exact is the same
// conversion with that flag.
int32_t decQuadToInt32(const decQuad *dq, decContext *set, enum rounding round) {
  uint32_t v;
  toInt32Impl(dq, set, round, false, false, v);
  return static_cast<int32_t>(v);
}

uint32_t decQuadToUInt32(const decQuad *dq, decContext *set, enum rounding round) {
  uint32_t v;
  toInt32Impl(dq, set, round, true, false, v);
  return v;
}

int32_t decQuadToInt32Exact(const decQuad *dq, decContext *set, enum rounding round) {
  uint32_t v;
  toInt32Impl(dq, set, round, false, true, v);
  return static_cast<int32_t>(v);
}

uint32_t decQuadToUInt32Exact(const decQuad *dq, decContext *set, enum rounding round) {
  uint32_t v;
  toInt32Impl(dq, set, round, true, true, v);
  return v;
}

// Writes 34 bytes, one digit each, most significant first. A NaN gives its payload digits and an
// infinity gives zeros. The return value is the sign alone, so kind and exponent have to come from
// decQuadGetExponent.
int32_t decQuadGetCoefficient(const decQuad *dq, uint8_t *bcd) {
  Num a = unpack(dq);
  u128 c = a.coef;
  for (int i = kPmax - 1; i >= 0; --i) {
    bcd[i] = static_cast<uint8_t>(c % 10);
    c /= 10;
  }
  return a.neg ? static_cast<int32_t>(DECFLOAT_Sign) : 0;
}

// Builds a number without rounding or status: a digit above 9 or an exponent out of range gives a
// quiet NaN. The digits are checked even for infinities, which then ignore them. For NaNs the
// leading digit is discarded, since a payload has at most 33.
decQuad *decQuadFromBCD(decQuad *result, int32_t exponent, const uint8_t *bcd, int32_t sign) {
  u128 c = 0;
  for (int i = 0; i < kPmax; ++i) {
    if (bcd[i] > 9) return packNaN(result);
    c = c * 10 + bcd[i];
  }
  bool neg = sign != 0;
  if (exponent == DECFLOAT_Inf) return pack(result, Num{neg, kInf, 0, 0});
  if (exponent == DECFLOAT_qNaN || exponent == DECFLOAT_sNaN)
    return pack(result, Num{neg, exponent == DECFLOAT_qNaN ? kQNaN : kSNaN, 0, c % kPow10.v[kPmax - 1]});
  if (exponent < kEtiny || exponent > kEtop) return packNaN(result);
  return packFinite(result, neg, c, exponent);
}

int32_t decQuadGetCoefficient128(const decQuad *dq, unsigned __int128 *coefficient) {
  Num a = unpack(dq);
  *coefficient = a.coef;
  return a.neg ? static_cast<int32_t>(DECFLOAT_Sign) : 0;
}

decQuad *decQuadFromCoefficient128(decQuad *result, int32_t exponent, unsigned __int128 coefficient, int32_t sign,
                                   decContext *set) {
  // A coefficient that fits with an exponent that needs no clamping and cannot make the
  // value subnormal: nothing to round, no status to raise.
  if (coefficient != 0 && coefficient < kCoefLimit && exponent >= kEtiny + kPmax - 1 && exponent <= kEtop)
    return packFinite(result, sign != 0, coefficient, exponent);
  // Takes zeros, coefficients longer than 34 digits and extreme exponents, so rounding, clamping
  // and overflow follow the context.
  return finish(result, sign != 0, make256(coefficient), false, exponent, set);
}

decQuad *decQuadZero(decQuad *result) {
  result->longs[0] = 0;
  result->longs[1] = 0;
  return result;
}

decQuad *decQuadCopy(decQuad *result, const decQuad *source) {
  *result = *source;
  return result;
}

// Works on the raw bits, as the other copy functions do: it flips the sign of zeros and NaNs too,
// raises no status and does not quieten a signaling NaN.
decQuad *decQuadCopyNegate(decQuad *result, const decQuad *source) {
  *result = *source;
  result->longs[1] ^= uint64_t(1) << 63;
  return result;
}

decQuad *decQuadCopyAbs(decQuad *result, const decQuad *source) {
  *result = *source;
  result->longs[1] &= ~(uint64_t(1) << 63);
  return result;
}

decQuad *decQuadCopySign(decQuad *result, const decQuad *source, const decQuad *signSource) {
  // The sign is read before result is written, so result may be the same object as signSource.
  uint64_t sign = signSource->longs[1] & (uint64_t(1) << 63);
  *result = *source;
  result->longs[1] = (result->longs[1] & ~(uint64_t(1) << 63)) | sign;
  return result;
}

decQuad *decQuadAdd(decQuad *result, const decQuad *a, const decQuad *b, decContext *set) {
  return addImpl(result, a, b, false, set);
}

decQuad *decQuadSubtract(decQuad *result, const decQuad *a, const decQuad *b, decContext *set) {
  return addImpl(result, a, b, true, set);
}

decQuad *decQuadMultiply(decQuad *result, const decQuad *pa, const decQuad *pb, decContext *set) {
  Num a = unpack(pa), b = unpack(pb);
  if (nanResult(result, a, b, set)) return result;
  bool neg = a.neg != b.neg;
  if (a.kind == kInf || b.kind == kInf) {
    if ((a.kind == kFinite && a.coef == 0) || (b.kind == kFinite && b.coef == 0))
      return invalid(result, set, DEC_Invalid_operation);
    return pack(result, Num{neg, kInf, 0, 0});
  }
  // The full product has at most 68 digits and goes to finish() unrounded, so the result is
  // rounded only once.
  return finish(result, neg, mul128(a.coef, b.coef), false, static_cast<int64_t>(a.exp) + b.exp, set);
}

// Gives the quotient truncated toward zero, with exponent 0. A quotient of more than 34 digits is
// reported as DEC_Division_impossible rather than rounded.
decQuad *decQuadDivideInteger(decQuad *result, const decQuad *pa, const decQuad *pb, decContext *set) {
  Num a = unpack(pa), b = unpack(pb);
  if (nanResult(result, a, b, set)) return result;
  bool neg = a.neg != b.neg;
  if (a.kind == kInf) {
    if (b.kind == kInf) return invalid(result, set, DEC_Invalid_operation);
    return pack(result, Num{neg, kInf, 0, 0});
  }
  if (b.kind == kFinite && b.coef == 0) {
    if (a.coef == 0) return invalid(result, set, DEC_Division_undefined);
    set->status |= DEC_Division_by_zero;
    return pack(result, Num{neg, kInf, 0, 0});
  }
  // A leading-digit distance of -2 or less means the dividend is smaller than the divisor, so the
  // quotient is a signed zero. Returning here also keeps divideFinite from scaling by a huge
  // power.
  if (b.kind == kInf || a.coef == 0 || adjusted(a) - adjusted(b) <= -2) return packFinite(result, neg, 0, 0);
  u128 q;
  U256 rem;
  if (!divideFinite(a, b, q, rem)) return invalid(result, set, DEC_Division_impossible);
  return packFinite(result, neg, q, 0);
}

// The remainder that belongs to the truncated quotient, so it takes the sign of the dividend. For
// 1E+1 and 3E-1, the dividend is scaled to 100, 100 mod 3 is 1, and the result is 1E-1.
decQuad *decQuadRemainder(decQuad *result, const decQuad *pa, const decQuad *pb, decContext *set) {
  Num a = unpack(pa), b = unpack(pb);
  if (nanResult(result, a, b, set)) return result;
  if (a.kind == kInf) return invalid(result, set, DEC_Invalid_operation);
  if (b.kind == kFinite && b.coef == 0)
    return invalid(result, set, a.coef == 0 ? DEC_Division_undefined : DEC_Invalid_operation);
  int32_t ideal = (b.kind == kInf || a.exp < b.exp) ? a.exp : b.exp;
  if (b.kind == kInf || a.coef == 0 || adjusted(a) - adjusted(b) <= -2)
    return finish(result, a.neg, a.coef == 0 ? U256{} : mulPow10(make256(a.coef), a.exp - ideal), false, ideal,
                  set);
  u128 q;
  U256 rem;
  if (!divideFinite(a, b, q, rem)) return invalid(result, set, DEC_Division_impossible);
  return finish(result, a.neg, rem, false, ideal, set);
}

decQuad *decQuadScaleB(decQuad *result, const decQuad *pa, const decQuad *pb, decContext *set) {
  Num a = unpack(pa), b = unpack(pb);
  if (nanResult(result, a, b, set)) return result;
  // The scale must have exponent 0, so 1E+1 is refused although it equals 10. This check comes
  // before the one for an infinite first operand, so a bad scale is invalid there too.
  if (b.kind != kFinite || b.exp != 0 || b.coef > static_cast<u128>(kScaleLimit))
    return invalid(result, set, DEC_Invalid_operation);
  if (a.kind == kInf) return pack(result, a);
  int64_t n = static_cast<int64_t>(b.coef);
  if (b.neg) n = -n;
  return finish(result, a.neg, make256(a.coef), false, a.exp + n, set);
}

// Rounds with the mode passed in, not the one in the context, and does not report rounding. Values
// with exponent 0 or more are already integers and keep their exponent.
decQuad *decQuadToIntegralValue(decQuad *result, const decQuad *pa, decContext *set, enum rounding round) {
  Num a = unpack(pa);
  if (nanResult1(result, a, set)) return result;
  if (a.kind == kInf || a.exp >= 0) return pack(result, a);
  if (static_cast<unsigned>(round) >= static_cast<unsigned>(DEC_ROUND_MAX)) round = DEC_ROUND_HALF_EVEN;
  bool changed;
  u128 q = rescaleDown(a, 0, round, changed);
  return packFinite(result, a.neg, q, 0);
}

decQuad *decQuadToIntegralExact(decQuad *result, const decQuad *pa, decContext *set) {
  Num a = unpack(pa);
  if (nanResult1(result, a, set)) return result;
  if (a.kind == kInf || a.exp >= 0) return pack(result, a);
  if (a.coef == 0) return packFinite(result, a.neg, 0, 0);
  bool changed;
  u128 q = rescaleDown(a, 0, modeOf(set), changed);
  // Rounded is set whenever a non-zero value had a negative exponent, even if only zeros went:
  // 20E-1 becomes 2 with Rounded but not Inexact.
  set->status |= DEC_Rounded | (changed ? DEC_Inexact : 0);
  return packFinite(result, a.neg, q, 0);
}

decQuad *decQuadReduce(decQuad *result, const decQuad *pa, decContext *set) {
  Num a = unpack(pa);
  if (nanResult1(result, a, set)) return result;
  if (a.kind == kInf) return pack(result, a);
  // A zero must leave before the loop, which would otherwise keep finding a trailing zero and run
  // its exponent up to kEtop.
  if (a.coef == 0) return packFinite(result, a.neg, 0, 0);
  if (adjusted(a) < kEmin) set->status |= DEC_Subnormal;
  // Strips trailing zeros without changing the value: 1200E+0 becomes 12E+2. The loop stops at the
  // top exponent, so large padded numbers may keep some zeros.
  while (a.coef % 10 == 0 && a.exp < kEtop) {
    a.coef /= 10;
    ++a.exp;
  }
  return pack(result, a);
}

decQuad *decQuadCompare(decQuad *result, const decQuad *pa, const decQuad *pb, decContext *set) {
  Num a = unpack(pa), b = unpack(pb);
  if (nanResult(result, a, b, set)) return result;
  return fromSmall(result, compareValues(a, b));
}

// Total ordering that also ranks NaNs and different encodings of one value, and raises no status.
// Signs are compared first, so -0 sorts below +0 and a negative NaN below all numbers.
decQuad *decQuadCompareTotal(decQuad *result, const decQuad *pa, const decQuad *pb) {
  Num a = unpack(pa), b = unpack(pb);
  if (a.neg != b.neg) return fromSmall(result, a.neg ? -1 : 1);
  int flip = a.neg ? -1 : 1;
  // Rank of the kinds for a positive sign: numbers < sNaN < NaN.
  auto nanRank = [](Kind k) { return k == kQNaN ? 2 : (k == kSNaN ? 1 : 0); };
  int ra = nanRank(a.kind), rb = nanRank(b.kind);
  if (ra || rb) {
    if (ra != rb) return fromSmall(result, ra < rb ? -flip : flip);
    if (a.coef == b.coef) return fromSmall(result, 0);
    return fromSmall(result, a.coef < b.coef ? -flip : flip);
  }
  int c = compareValues(a, b);
  // compareValues has already taken the sign into account, so c is not flipped again.
  if (c != 0) return fromSmall(result, c);
  if (a.kind == kInf || a.exp == b.exp) return fromSmall(result, 0);
  // For equal positive values the lower exponent sorts first, so 10E-1 comes before 1E+0. Negative
  // values use the reverse order.
  return fromSmall(result, a.exp < b.exp ? -flip : flip);
}

uint32_t decQuadIsZero(const decQuad *dq) {
  Num a = unpack(dq);
  return a.kind == kFinite && a.coef == 0;
}

uint32_t decQuadIsSigned(const decQuad *dq) { return unpack(dq).neg; }

// Unlike decQuadIsSigned, this is false for -0 and for NaNs that carry a sign bit.
uint32_t decQuadIsNegative(const decQuad *dq) {
  Num a = unpack(dq);
  return a.neg && !isNaNKind(a.kind) && !(a.kind == kFinite && a.coef == 0);
}

uint32_t decQuadIsPositive(const decQuad *dq) {
  Num a = unpack(dq);
  return !a.neg && !isNaNKind(a.kind) && !(a.kind == kFinite && a.coef == 0);
}

uint32_t decQuadIsFinite(const decQuad *dq) { return unpack(dq).kind == kFinite; }

uint32_t decQuadIsInfinite(const decQuad *dq) { return unpack(dq).kind == kInf; }

uint32_t decQuadIsNaN(const decQuad *dq) { return isNaNKind(unpack(dq).kind); }

uint32_t decQuadIsSignaling(const decQuad *dq) { return unpack(dq).kind == kSNaN; }

// Tests the exponent, not the value: 1E+3 and 10E-1 return 0 although both are whole numbers.
uint32_t decQuadIsInteger(const decQuad *dq) {
  Num a = unpack(dq);
  return a.kind == kFinite && a.exp == 0;
}

uint32_t decQuadIsNormal(const decQuad *dq) {
  Num a = unpack(dq);
  return a.kind == kFinite && a.coef != 0 && adjusted(a) >= kEmin;
}

uint32_t decQuadIsSubnormal(const decQuad *dq) {
  Num a = unpack(dq);
  return a.kind == kFinite && a.coef != 0 && adjusted(a) < kEmin;
}

// Decoding and encoding again normalizes oversized coefficients, stray bits in infinities and
// unknown exponent codes, so a difference in the bits means the input was not in the form pack()
// writes.
uint32_t decQuadIsCanonical(const decQuad *dq) {
  decQuad copy;
  pack(&copy, unpack(dq));
  return copy.longs[0] == dq->longs[0] && copy.longs[1] == dq->longs[1];
}

// Zero and infinity count as one digit, and for a NaN the digits of the payload are counted.
uint32_t decQuadDigits(const decQuad *dq) { return static_cast<uint32_t>(digits128(unpack(dq).coef)); }

// Special values return the same DECFLOAT codes that decQuadFromBCD accepts as an exponent, so
// they can be passed back to it.
int32_t decQuadGetExponent(const decQuad *dq) {
  Num a = unpack(dq);
  switch (a.kind) {
    case kInf: return DECFLOAT_Inf;
    case kQNaN: return DECFLOAT_qNaN;
    case kSNaN: return DECFLOAT_sNaN;
    default: return a.exp;
  }
}

}  // extern "C"
