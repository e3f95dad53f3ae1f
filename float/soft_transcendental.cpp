// FYL2X and F2XM1 of the emulation path, correctly rounded: the value is formed in fixed point
// with 128 fraction bits and an error bound; when the bound cannot tell on which side of a
// rounding midpoint the exact result lies, it is formed again with 256 fraction bits.
//
// log2 x = e + log2 m, m in [0.707, 1.414]: m = (1 + z) / r with r a 17-bit table value near
// 1/m, so log2 m = log2(1 + z) - log2 r with |z| < 2^-7.4, and log2(1 + z) = z * P(z).
// 2^x - 1 for |x| <= 1: x = j / 256 + r with |r| <= 1/512, so 2^x - 1 = (T - 1) + T * (2^r - 1)
// with T = 2^(j/256) from a table, and 2^r - 1 = r * Q(r).
// Near log2 x = 0 and 2^x - 1 = 0 (e = 0 with r = 1, and j = 0) the small factor z or x is kept
// apart and normalised, so that the relative error stays as small as elsewhere.
// All constants are computed once, at first use, in integer arithmetic with 320 fraction bits.
#include <bit>
#include <optional>

#include "float/soft_bits.hpp"
#include "float/soft_fixed.hpp"
#include "float/soft_operations.hpp"

namespace calcmeter {

namespace {

using soft::Fixed;
using soft::u128;

constexpr int masterLimbs = 6;
using Master = Fixed<masterLimbs>;

// The log table: j from -38 to 53 with c_j = 1 + j/128 covers every m in [0.707, 1.414].
constexpr int logFirst = -38;
constexpr int logLast = 53;
constexpr int logEntries = logLast - logFirst + 1;

constexpr int logTerms(int limbs) { return (64 * (limbs - 1) + 6) * 10 / 74 + 1; }
constexpr int expTerms(int limbs) { return limbs <= 3 ? 12 : 22; }

// ln 2 = 2 atanh(1/3) = 2 * sum of 3^-(2k+1) / (2k+1).
Master masterLn2() {
  Master sum;
  Master power = soft::divideBy(Master::whole(1), 3);
  for (std::uint64_t k = 0; !power.isZero(); ++k) {
    sum = sum + soft::divideBy(power, 2 * k + 1);
    power = soft::divideBy(power, 9);
  }
  return sum + sum;
}

// ln(a / b) = 2 atanh((a - b) / (a + b)), for positive integers a and b of similar size.
Master masterLnRatio(std::uint64_t a, std::uint64_t b) {
  const bool negative = a < b;
  const Master s = soft::divideBy(Master::whole(static_cast<std::int64_t>(negative ? b - a : a - b)), a + b);
  const Master s2 = s * s;
  Master sum;
  Master power = s;
  for (std::uint64_t k = 0; !power.isZero(); ++k) {
    sum = sum + soft::divideBy(power, 2 * k + 1);
    power = power * s2;
  }
  sum = sum + sum;
  return negative ? -sum : sum;
}

// 1 / v by Newton's iteration y <- y (2 - v y), from y = 1; for v in (0.5, 1).
Master masterReciprocal(const Master& v) {
  Master y = Master::whole(1);
  for (int i = 0; i < 12; ++i) y = y * (Master::whole(2) - v * y);
  return y;
}

template <int N>
struct Tables {
  std::array<Fixed<N>, logTerms(N)> logCoefficients;  // (-1)^k / ((k + 1) ln 2)
  std::array<Fixed<N>, logEntries> logOfReciprocal;    // -log2(r_j)
  std::array<Fixed<N>, expTerms(N)> expCoefficients;   // (ln 2)^(k+1) / (k + 1)!
  std::array<Fixed<N>, 257> twoToThe;                  // 2^(i/256)
};

// r_j = R_j / 2^16, R_j = round(2^23 / (128 + j)), near 1 / c_j; r_0 = 1 exactly.
constexpr std::uint32_t reciprocalNumerator(int j) {
  const auto d = static_cast<std::uint32_t>(128 + j);
  return ((std::uint32_t{1} << 24) / d + 1) / 2;
}

struct MasterTables {
  Master ln2;
  Master log2e;
  Tables<masterLimbs> values;
};

const MasterTables& masterTables() {
  static const MasterTables tables = [] {
    MasterTables t;
    t.ln2 = masterLn2();
    t.log2e = masterReciprocal(t.ln2);
    for (int k = 0; k < logTerms(masterLimbs); ++k) {
      const Master c = soft::divideBy(t.log2e, static_cast<std::uint64_t>(k + 1));
      t.values.logCoefficients[static_cast<std::size_t>(k)] = (k % 2 == 0) ? c : -c;
    }
    for (int j = logFirst; j <= logLast; ++j) {
      const Master lnR = masterLnRatio(reciprocalNumerator(j), std::uint64_t{1} << 16);
      t.values.logOfReciprocal[static_cast<std::size_t>(j - logFirst)] = -(lnR * t.log2e);
    }
    Master term = t.ln2;
    for (int k = 0; k < expTerms(masterLimbs); ++k) {
      t.values.expCoefficients[static_cast<std::size_t>(k)] = term;
      term = soft::divideBy(term * t.ln2, static_cast<std::uint64_t>(k + 2));
    }
    // 2^(1/256) = e^(ln 2 / 256) by its series, then its powers.
    const Master step = soft::divideBy(t.ln2, 256);
    Master root = Master::whole(1);
    Master power = Master::whole(1);
    for (std::uint64_t n = 1; !power.isZero(); ++n) {
      power = soft::divideBy(power * step, n);
      root = root + power;
    }
    t.values.twoToThe[0] = Master::whole(1);
    for (std::size_t i = 1; i <= 256; ++i) t.values.twoToThe[i] = t.values.twoToThe[i - 1] * root;
    return t;
  }();
  return tables;
}

template <int N, std::size_t M, std::size_t K>
void truncateAll(std::array<Fixed<N>, M>& to, const std::array<Master, K>& from) {
  for (std::size_t i = 0; i < M; ++i) to[i] = soft::truncateTo<N>(from[i]);
}

template <int N>
const Tables<N>& tables() {
  static const Tables<N> t = [] {
    const Tables<masterLimbs>& m = masterTables().values;
    Tables<N> r;
    truncateAll(r.logCoefficients, m.logCoefficients);
    truncateAll(r.logOfReciprocal, m.logOfReciprocal);
    truncateAll(r.expCoefficients, m.expCoefficients);
    truncateAll(r.twoToThe, m.twoToThe);
    return r;
  }();
  return t;
}

template <int N, std::size_t K>
Fixed<N> horner(const std::array<Fixed<N>, K>& coefficients, const Fixed<N>& x) {
  Fixed<N> acc = coefficients[K - 1];
  for (std::size_t k = K - 1; k-- > 0;) acc = coefficients[k] + x * acc;
  return acc;
}

// A wide approximation: |value| = mantissa * 2^(exponent - 16383 - (64 N - 1)), the mantissa's
// top bit set, within a relative error of 2^-accurateBits.
template <int N>
struct Wide {
  bool negative = false;
  std::int32_t exponent = 0;
  std::array<std::uint64_t, N> mantissa{};
};

// Normalises a non-zero fixed-point value times 2^power into a Wide.
template <int N>
Wide<N> normaliseFixed(const Fixed<N>& value, std::int32_t power) {
  Wide<N> w;
  w.negative = value.negative();
  const Fixed<N> mag = soft::magnitude(value);
  int lead = 0;
  while (lead < N && mag.limb[lead] == 0) ++lead;
  const int bits = std::countl_zero(mag.limb[lead]);
  const int shift = 64 * lead + bits;  // the top bit is `shift` places below the top of limb 0
  for (int i = 0; i < N; ++i) {
    const int from = i + shift / 64;
    const std::uint64_t here = from < N ? mag.limb[from] : 0;
    const std::uint64_t below = from + 1 < N ? mag.limb[from + 1] : 0;
    w.mantissa[i] = shift % 64 == 0 ? here : (here << (shift % 64)) | (below >> (64 - shift % 64));
  }
  w.exponent = soft::bias + power + 63 - shift;
  return w;
}

// 128 bits of an L-limb integer starting at bit `low` (bit 0 the lowest), zeros outside it.
template <std::size_t L>
u128 window(const std::array<std::uint64_t, L>& q, int low) {
  u128 r = 0;
  for (int bit = 0; bit < 128; bit += 64) {
    // the 64 bits from position low + bit
    const int p = low + bit;
    const auto limbAt = [&](int index) -> std::uint64_t {  // index counted from the lowest limb
      return index >= 0 && index < static_cast<int>(L) ? q[L - 1 - static_cast<std::size_t>(index)] : 0;
    };
    const int index = p >= 0 ? p / 64 : -((63 - p) / 64);
    const int offset = p - 64 * index;
    std::uint64_t part = limbAt(index) >> offset;
    if (offset != 0) part |= limbAt(index + 1) << (64 - offset);
    r |= static_cast<u128>(part) << bit;
  }
  return r;
}

// Rounds a wide approximation to the format, if its error bound allows a sure decision (or when
// `anyway` is set, for the widest evaluation).
template <std::size_t L>
std::optional<SoftReal> roundWide(bool negative, std::int32_t exponent, const std::array<std::uint64_t, L>& q,
                                  int accurateBits, bool anyway) {
  constexpr int totalBits = static_cast<int>(64 * L);
  // Bits kept by the rounding: 64, fewer when the result is a denormal.
  const int kept = exponent >= 1 ? 64 : 63 + exponent;
  if (kept < 0) {
    softState().flags |= softFlag::underflow | softFlag::inexact;
    return soft::zero(negative);
  }
  if (!anyway) {
    // The rounding midpoint is the top bit of the window below the kept bits; the error bound,
    // 2^(totalBits - accurateBits) in units of the lowest bit, in units of the window.
    const int windowLow = totalBits - kept - 128;
    const u128 w = window(q, windowLow);
    const u128 midpoint = static_cast<u128>(1) << 127;
    const u128 distance = w > midpoint ? w - midpoint : midpoint - w;
    const int errorBits = totalBits - accurateBits - windowLow;
    if (errorBits >= 126 || distance <= (static_cast<u128>(1) << (errorBits < 0 ? 0 : errorBits)) + 1) {
      return std::nullopt;
    }
  }
  u128 m = (static_cast<u128>(q[0]) << 64) | q[1];
  bool sticky = false;
  for (std::size_t i = 2; i < L; ++i) sticky |= q[i] != 0;
  if (sticky) m |= 1;
  return softRoundPack(negative, exponent, m);
}

// log2 x for a positive normal or denormal x other than 1, as a Wide.
template <int N>
Wide<N> log2Wide(const SoftReal& x) {
  const Tables<N>& t = tables<N>();
  constexpr std::uint64_t rootTwo = 0xB504F333F9DE6484ULL;  // sqrt 2 * 2^63, rounded down
  std::int32_t e = x.exponent - soft::bias;
  // m = M / 2^64, with M = 2 sig, or sig when m is halved into [0.707, 1).
  const bool halved = x.significand > rootTwo;
  if (halved) ++e;
  const u128 bigM = halved ? static_cast<u128>(x.significand) : static_cast<u128>(x.significand) << 1;
  // j = round((m - 1) * 128) from m * 256 = M / 2^56.
  const int j = static_cast<int>(((bigM >> 56) + 1) >> 1) - 128;
  const std::uint32_t r = reciprocalNumerator(j);
  // z = m r - 1 = (M r - 2^80) / 2^80, exact.
  const u128 product = bigM * r;
  const u128 one = static_cast<u128>(1) << 80;
  const bool zNegative = product < one;
  const u128 zMagnitude = zNegative ? one - product : product - one;
  // z in fixed point: bits 80.. of the magnitude are zero, so z / 2^80 fits two fraction limbs.
  Fixed<N> z;
  z.limb[1] = static_cast<std::uint64_t>(zMagnitude >> 16);
  z.limb[2] = static_cast<std::uint64_t>(zMagnitude << 48);
  if (zNegative) z = -z;
  const Fixed<N> p = horner(t.logCoefficients, z);
  if (e == 0 && j == 0) {
    // log2 x = z P(z) with z normalised to [1, 2): the small z keeps all its bits.
    const int lead = 127 - soft::leadingZeros128(zMagnitude);  // z = (zMagnitude / 2^lead) * 2^(lead - 80)
    const u128 normalised = zMagnitude << (127 - lead);        // top bit at 127: value 2^127 means 1
    Fixed<N> zn;
    zn.limb[0] = static_cast<std::uint64_t>(normalised >> 127);
    zn.limb[1] = static_cast<std::uint64_t>((normalised << 1) >> 64);
    zn.limb[2] = static_cast<std::uint64_t>(normalised << 1);
    Wide<N> w = normaliseFixed(zn * p, lead - 80);
    w.negative = zNegative;
    return w;
  }
  const Fixed<N> log2m = z * p + t.logOfReciprocal[static_cast<std::size_t>(j - logFirst)];
  return normaliseFixed(Fixed<N>::whole(e) + log2m, 0);
}

template <int N>
std::optional<SoftReal> yLog2XAt(const SoftReal& y, const SoftReal& x, int accurateBits, bool anyway) {
  const Wide<N> l = log2Wide<N>(x);
  // y sig * mantissa: N + 1 limbs.
  std::array<std::uint64_t, N + 1> q{};
  u128 carry = 0;
  for (int i = N - 1; i >= 0; --i) {
    const u128 p = static_cast<u128>(l.mantissa[static_cast<std::size_t>(i)]) * y.significand + carry;
    q[static_cast<std::size_t>(i + 1)] = static_cast<std::uint64_t>(p);
    carry = p >> 64;
  }
  q[0] = static_cast<std::uint64_t>(carry);
  // Value = q * 2^(l.exponent - bias - (64N - 1)) * 2^(y.exponent - bias - 63); q's top bit is
  // bit 64(N+1) - 1 or one below.
  std::int32_t exponent = l.exponent + y.exponent - soft::bias + 1;
  if ((q[0] >> 63) == 0) {
    for (int i = 0; i < N; ++i) q[static_cast<std::size_t>(i)] = (q[static_cast<std::size_t>(i)] << 1) | (q[static_cast<std::size_t>(i) + 1] >> 63);
    q[N] <<= 1;
    --exponent;
  }
  if (exponent >= soft::maxExponent) softSignal(softFlag::overflow | softFlag::inexact);
  return roundWide(l.negative != y.negative, exponent, q, accurateBits, anyway);
}

// 2^x - 1 for 0 < |x| < 1 as a Wide.
template <int N>
Wide<N> twoToXMinus1Wide(const SoftReal& x) {
  const Tables<N>& t = tables<N>();
  const std::int32_t e = x.exponent - soft::bias;  // x = (sig / 2^63) * 2^e, e <= -1
  // j = round(256 x), 0 when |x| < 1/512.
  int j = 0;
  if (e >= -9) j = static_cast<int>(((x.significand >> (54 - e)) + 1) >> 1);
  if (j == 0) {
    // 2^x - 1 = x Q(x), with x's significand kept whole.
    Fixed<N> xs = soft::fromSignificand<N>(x.significand, e);
    if (x.negative) xs = -xs;
    const Fixed<N> q = horner(t.expCoefficients, xs);
    Wide<N> w = normaliseFixed(soft::fromSignificand<N>(x.significand, 0) * q, e);
    w.negative = x.negative;
    return w;
  }
  Fixed<N> xs = soft::fromSignificand<N>(x.significand, e);  // exact: |x| >= 1/512
  Fixed<N> jOver256;
  jOver256.limb[1] = static_cast<std::uint64_t>(j) << 56;
  if (j == 256) jOver256 = Fixed<N>::whole(1);
  if (x.negative) {
    xs = -xs;
    jOver256 = -jOver256;
  }
  const Fixed<N> r = xs - jOver256;
  const Fixed<N> powerMinus1 = r * horner(t.expCoefficients, r);  // 2^r - 1
  // T = 2^(+-j/256); 2^(-j/256) = 2^((256 - j)/256) / 2.
  const Fixed<N> big = x.negative ? soft::shiftRight(t.twoToThe[static_cast<std::size_t>(256 - j)], 1)
                                  : t.twoToThe[static_cast<std::size_t>(j)];
  return normaliseFixed((big - Fixed<N>::whole(1)) + big * powerMinus1, 0);
}

template <int N>
std::optional<SoftReal> twoToXMinus1At(const SoftReal& x, int accurateBits, bool anyway) {
  const Wide<N> w = twoToXMinus1Wide<N>(x);
  return roundWide(w.negative, w.exponent, w.mantissa, accurateBits, anyway);
}

// Error bounds: below 2^-108 and 2^-228 relative, with room to spare (the evaluation errs by a
// few dozen units of 2^-128 and 2^-256 over values of at least 2^-9 in the normalised cases).
constexpr int fastBits = 108;
constexpr int wideBits = 228;

std::uint64_t wideEvaluations = 0;

}  // namespace

std::uint64_t softWideEvaluations() { return wideEvaluations; }

SoftReal softYLog2XWide(const SoftReal& y, const SoftReal& x) { return *yLog2XAt<5>(y, x, wideBits, true); }
SoftReal softTwoToXMinus1Wide(const SoftReal& x) { return *twoToXMinus1At<5>(x, wideBits, true); }

SoftReal softYLog2X(const SoftReal& y, const SoftReal& x) {
  if (soft::isNaNLike(x) || soft::isNaNLike(y)) return soft::propagateNaN(y, x);
  soft::noteDenormals(x, y);
  const bool xOne = x.kind == SoftClass::normal && x.exponent == soft::bias && x.significand == soft::integerBit;
  if (x.negative && x.kind != SoftClass::zero) softSignal(softFlag::invalid);
  if (x.kind == SoftClass::zero) {
    // log2 0 = -inf: y * -inf, no value for y = 0, a division by zero for finite y.
    if (y.kind == SoftClass::zero) softSignal(softFlag::invalid);
    if (y.kind != SoftClass::infinity) softSignal(softFlag::zeroDivide);
    return soft::infinity(!y.negative);
  }
  if (x.kind == SoftClass::infinity) {
    if (y.kind == SoftClass::zero) softSignal(softFlag::invalid);
    return soft::infinity(y.negative);
  }
  if (y.kind == SoftClass::infinity) {
    if (xOne) softSignal(softFlag::invalid);
    const bool below = x.exponent < soft::bias;  // x < 1
    return soft::infinity(y.negative != below);
  }
  if (y.kind == SoftClass::zero || xOne) {
    const bool below = x.exponent < soft::bias;
    return soft::zero(y.negative != (below && !xOne));
  }
  if (auto r = yLog2XAt<3>(y, x, fastBits, false)) return *r;
  ++wideEvaluations;
  return *yLog2XAt<5>(y, x, wideBits, true);
}

SoftReal softTwoToXMinus1(const SoftReal& x) {
  if (soft::isNaNLike(x)) return soft::propagateNaN(x);
  if (x.kind == SoftClass::zero) return x;
  if (x.kind == SoftClass::infinity) return x.negative ? soft::one(true) : x;
  soft::noteDenormals(x, x);
  const std::int32_t e = x.exponent - soft::bias;
  if (e >= 0) {
    // 2^1 - 1 = 1 and 2^-1 - 1 = -1/2 exactly; beyond 1 in magnitude the step has no defined value.
    if (e > 0 || x.significand != soft::integerBit) softSignal(softFlag::invalid);
    return x.negative ? SoftReal{soft::integerBit, soft::bias - 1, true, SoftClass::normal} : soft::one(false);
  }
  if (auto r = twoToXMinus1At<3>(x, fastBits, false)) return *r;
  ++wideEvaluations;
  return *twoToXMinus1At<5>(x, wideBits, true);
}

}  // namespace calcmeter
