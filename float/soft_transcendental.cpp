// Correctly rounded on purpose, and so more exact than the unit, whose FYL2X and F2XM1 may be a
// unit off in the last place. The steps need only be right to the last place of the 64-bit
// significand; of the results that are, the correctly rounded one is the one the value alone
// decides: the same on every machine, checked bit for bit against MPFR, free of any one unit's
// errors. The two paths may therefore differ in the last place of these two steps, and only there.
//
// FYL2X and F2XM1 of the emulation path, correctly rounded: the value is formed quickly in a
// 128-bit fixed point (125 fraction bits, 122 for the logarithm's sum), within 2^-108 relative; when that bound
// cannot tell on which side of a rounding midpoint the exact result lies, it is formed again in
// five limbs with 256 fraction bits (within 2^-228) and rounded from there.
//
// log2 x = e + log2 m, m in [0.707, 1.414]: m = (1 + z) / r with r a 17-bit table value near
// 1/m, so log2 m = log2(1 + z) - log2 r with |z| < 2^-7.4, and log2(1 + z) = z * P(z). The fast
// evaluation takes m in [1, 2) and two table steps of its own, 1 + z = (1 + z') / s with s an
// 18-bit value from a second table, so that 0 <= z' < 2^-14.67 and its polynomial needs eight
// terms, not sixteen.
// 2^x - 1 for |x| <= 1: x = j / 256 + r with |r| <= 1/512, so 2^x - 1 = (T - 1) + T * (2^r - 1)
// with T = 2^(j/256) from a table, and 2^r - 1 = r * Q(r). The fast evaluation takes a second
// step, r = k / 65536 + r' with |r'| <= 2^-17 and T times 2^(k/65536) from a second table, so
// that its polynomial needs six terms, not eleven.
// Near log2 x = 0 and 2^x - 1 = 0 (e = 0 with r = 1, x next to 1 in the fast logarithm, and
// j = 0) the small factor z or x is kept apart and normalised, so that the relative error stays
// as small as elsewhere.
// The constants come from soft_step_tables.cpp.
#include <bit>
#include <optional>
#include <type_traits>

#include "float/soft_bits.hpp"
#include "float/soft_fixed.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_rounding.hpp"
#include "float/soft_step_tables.hpp"
#include "float/soft_wide.hpp"

namespace calcmeter {

namespace {

using soft::Fixed;
using soft::Master;
using soft::StepTables;
using soft::Wide;
using soft::masterLimbs;
using soft::masterTables;
using soft::normaliseFixed;
using soft::roundWide;
using soft::u128;
using soft::logEntries;
using soft::logFirst;
using soft::logLast;
using soft::logTerms;
using soft::expTerms;
using soft::reciprocalNumerator;

template <int N, std::size_t M, std::size_t K>
void truncateAll(std::array<Fixed<N>, M>& to, const std::array<Master, K>& from) {
  for (std::size_t i = 0; i < M; ++i) to[i] = soft::truncateTo<N>(from[i]);
}

template <int N>
const StepTables<N>& tables() {
  static const StepTables<N> t = [] {
    const StepTables<masterLimbs>& m = masterTables().values;
    StepTables<N> r;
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

// The argument reduction of log2 x: x = 2^e m, m in [0.707, 1.414], j the table index and
// z = m r_j - 1 = zMagnitude / 2^80 (below 2^73 / 2^80), exactly.
struct LogReduction {
  std::int32_t e;
  int j;
  bool zNegative;
  u128 zMagnitude;
};

// The r_j numerators looked up, not divided out at every call.
constexpr std::array<std::uint32_t, logEntries> reciprocalNumerators = [] {
  std::array<std::uint32_t, logEntries> table{};
  for (int j = logFirst; j <= logLast; ++j) table[static_cast<std::size_t>(j - logFirst)] = reciprocalNumerator(j);
  return table;
}();

// Without branches on the data: whether m is halved and the sign of z are as good as random.
LogReduction reduceLogArgument(const SoftReal& x) {
  __extension__ typedef __int128 i128;
  constexpr std::uint64_t rootTwo = 0xB504F333F9DE6484ULL;  // sqrt 2 * 2^63, rounded down
  // m = M / 2^64, with M = 2 sig, or sig when m is halved into [0.707, 1).
  const bool halved = x.significand > rootTwo;
  const std::int32_t e = x.exponent - soft::bias + static_cast<std::int32_t>(halved);
  const u128 bigM = static_cast<u128>(x.significand) << (1 - static_cast<int>(halved));
  // j = round((m - 1) * 128) from m * 256 = M / 2^56.
  const int j = static_cast<int>(((bigM >> 56) + 1) >> 1) - 128;
  // z = m r - 1 = (M r - 2^80) / 2^80, exact; |M r - 2^80| < 2^73.
  const u128 product = bigM * reciprocalNumerators[static_cast<std::size_t>(j - logFirst)];
  const auto z = static_cast<i128>(product - (static_cast<u128>(1) << 80));
  const auto sign = static_cast<u128>(z >> 127);
  return {e, j, sign != 0, (static_cast<u128>(z) ^ sign) - sign};
}

// log2 x for a positive normal or denormal x other than 1, as a Wide.
template <int N>
Wide<N> log2Wide(const SoftReal& x) {
  const StepTables<N>& t = tables<N>();
  const auto [e, j, zNegative, zMagnitude] = reduceLogArgument(x);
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

// y * l, rounded from the product of y's significand with l's mantissa.
template <int N>
std::optional<SoftReal> productRounded(const Wide<N>& l, const SoftReal& y, int accurateBits, bool anyway) {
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

template <int N>
std::optional<SoftReal> yLog2XAt(const SoftReal& y, const SoftReal& x, int accurateBits, bool anyway) {
  return productRounded(log2Wide<N>(x), y, accurateBits, anyway);
}

// j = round(256 |x|) for x = (sig / 2^63) * 2^e, 0 when |x| < 1/512.
int expTableIndex(std::uint64_t sig, std::int32_t e) {
  return e >= -9 ? static_cast<int>(((sig >> (54 - e)) + 1) >> 1) : 0;
}

// 2^x - 1 for 0 < |x| < 1 as a Wide.
template <int N>
Wide<N> twoToXMinus1Wide(const SoftReal& x) {
  const StepTables<N>& t = tables<N>();
  const std::int32_t e = x.exponent - soft::bias;  // x = (sig / 2^63) * 2^e, e <= -1
  const int j = expTableIndex(x.significand, e);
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

// The fast evaluation: the same steps in one signed 128-bit integer with 125 fraction bits
// (every working value lies within +-4), multiplied with four 64-bit products.
__extension__ typedef __int128 i128;
constexpr int quickFraction = 125;

// The unsigned product of two 128-bit words from four 64 x 64 products: its top 128 bits and the
// word below them, all that a product with 125 fraction bits keeps.
struct WordProduct {
  u128 high;
  std::uint64_t middle;
};

inline WordProduct wordProduct(u128 ua, u128 ub) {
  const auto ah = static_cast<std::uint64_t>(ua >> 64);
  const auto al = static_cast<std::uint64_t>(ua);
  const auto bh = static_cast<std::uint64_t>(ub >> 64);
  const auto bl = static_cast<std::uint64_t>(ub);
  const u128 cross1 = static_cast<u128>(ah) * bl;
  const u128 cross2 = static_cast<u128>(al) * bh;
  const u128 middle = ((static_cast<u128>(al) * bl) >> 64) + static_cast<std::uint64_t>(cross1) + static_cast<std::uint64_t>(cross2);
  return {static_cast<u128>(ah) * bh + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64), static_cast<std::uint64_t>(middle)};
}

inline i128 quickFromProduct(u128 high, std::uint64_t middle) {
  return static_cast<i128>((high << (128 - quickFraction)) | (middle >> (quickFraction - 64)));
}

// a * b, truncated to 125 fraction bits (towards minus infinity); |a|, |b| < 2 and |a b| < 4.
// Four unsigned 64 x 64 products of the two's-complement words, then the signs: a negative a
// stands for a + 2^128, so its product carries b 2^128 too much, which comes off the top words
// (and a negative b likewise). Signed products of mixed words took nine multiplications: the four
// and five more for the signs.
// (soft_path_bench over the unit, medians of 9 processes: F2XM1 5.48 -> 4.90 with 4096 operands,
// FYL2X 2.51 -> 2.42, BM_kernel 2.45 -> 2.25; engine_paths_bench 2.31 -> 2.27. Bit for bit the
// same products: 2 * 10^8 random operand pairs.)
inline i128 quickMultiply(i128 a, i128 b) {
  const auto ua = static_cast<u128>(a);
  const auto ub = static_cast<u128>(b);
  const WordProduct p = wordProduct(ua, ub);
  return quickFromProduct(p.high - ((a < 0 ? ub : 0) + (b < 0 ? ua : 0)), p.middle);
}

inline i128 quickFromMaster(const Master& m) {
  const u128 bits = (static_cast<u128>(m.limb[0]) << quickFraction) | (static_cast<u128>(m.limb[1]) << (quickFraction - 64)) |
                    (m.limb[2] >> (128 - quickFraction));
  return static_cast<i128>(bits);
}

// The fast logarithm's polynomial: the terms from 8 on are summed in 64 bits, and those from 16
// on fall below that sum's last bit (c_16 z^8 < 2^-62 with |z| < 2^-7.4), so they are left out.
// The 64-bit sum then errs by less than 2^-59.5, which z^8 < 2^-59.2 scales to below 2^-118 of
// the polynomial's value (about 1.44): about a hundred units of 2^-125, far inside the bound of
// 2^-108 that the rounding test allows for.
constexpr std::size_t quickLogShort = 8;
constexpr std::size_t quickLogTerms = 16;

// The fast power of two reduces its argument in two table steps, 1/256 and 1/65536, to a
// remainder |r| <= 2^-17 (or takes x itself when |x| <= 2^-17), where 2^r - 1 = r P(r) needs six
// terms: the first left out, (ln 2)^7 / 7! r^7 < 2^-135, lies below the last bit.
constexpr std::size_t quickExpTerms = 6;

// The power of two's terms c_3 to c_5 in one word each, for the small argument's polynomial:
// c_3 * 2^70 (above 2^63, so unsigned), c_4 * 2^72 and c_5 * 2^75, each truncated.
struct ExpHighTerms {
  std::uint64_t c3;
  std::int64_t c4;
  std::uint64_t c5;
};

// The terms of the remainder's polynomial cut into words for products with R = r * 2^80:
// c_1 2^45 = c1High + c1Low 2^-64 (c1Low signed, so that R times it is one signed product),
// c_2 2^29 = c2Whole + c2Fraction 2^-64, and c_3 2^69, c_4 2^72, c_5 2^75, each below 2^63.
struct ExpNearTerms {
  std::int64_t c1High;
  std::int64_t c1Low;
  std::uint64_t c2Whole;
  std::uint64_t c2Fraction;
  std::int64_t c3;
  std::int64_t c4;
  std::int64_t c5;
};

// A 125-bit fraction v = high 2^64 + low with `low` read as signed, so that a product with a
// signed word takes signed multiplications only (splitWord).
struct SplitWord {
  std::int64_t high;
  std::int64_t low;
};

inline SplitWord splitWord(i128 v) {
  const auto low = static_cast<std::int64_t>(static_cast<std::uint64_t>(v));
  return {static_cast<std::int64_t>((v - low) >> 64), low};
}

// The table steps of the fast power of two as it reads them, one look-up each, with the signs
// that make |2^x - 1| their sum: for a negative x, whose steps are -j/256 and -k/65536, the
// values marked are negated (and the remainder carries x's sign).
struct CoarseExpStep {
  SplitWord power;  // T_j = 2^(+-j/256)
  i128 minus1;      // T_j - 1, negated
};
struct FineExpStep {
  i128 minus1Scaled;  // D_k * 256 with D_k = 2^(+-k/65536) - 1, negated
  SplitWord factor;   // 2^(+-k/65536) * 2^126, negated
};

struct QuickTables {
  std::array<i128, quickLogTerms> logCoefficients;
  std::array<i128, quickExpTerms> expCoefficients;
  ExpHighTerms expHigh;
  ExpNearTerms expNear;
  std::array<std::array<CoarseExpStep, 257>, 2> twoToThe;  // [x negative][j]
  std::array<std::array<FineExpStep, 256>, 2> fineSteps;  // [x negative][k + 128 for |x|]
};

template <std::size_t M, std::size_t K>
void quickAll(std::array<i128, M>& to, const std::array<Master, K>& from) {
  for (std::size_t i = 0; i < M; ++i) to[i] = quickFromMaster(from[i]);
}

// c_k * 2^shift for 0 < c_k < 1 and 64 < shift < 128, truncated.
template <std::size_t K>
u128 masterBits(const std::array<Master, K>& c, std::size_t k, int shift) {
  return (static_cast<u128>(c[k].limb[1]) << (shift - 64)) | (c[k].limb[2] >> (128 - shift));
}

template <std::size_t K>
ExpNearTerms nearTerms(const std::array<Master, K>& c) {
  const u128 c1 = masterBits(c, 1, 109);  // c_1 2^109 = c1High 2^64 + c1Low, c1Low rounded into a signed word
  const u128 c2 = masterBits(c, 2, 93);
  return {static_cast<std::int64_t>((c1 + (static_cast<u128>(1) << 63)) >> 64), static_cast<std::int64_t>(static_cast<std::uint64_t>(c1)),
          static_cast<std::uint64_t>(c2 >> 64), static_cast<std::uint64_t>(c2),
          static_cast<std::int64_t>(masterBits(c, 3, 69)), static_cast<std::int64_t>(masterBits(c, 4, 72)),
          static_cast<std::int64_t>(masterBits(c, 5, 75))};
}

[[gnu::noinline]] QuickTables makeQuickTables() {
  const auto& master = masterTables();
  const StepTables<masterLimbs>& m = master.values;
  QuickTables r;
  quickAll(r.logCoefficients, m.logCoefficients);
  quickAll(r.expCoefficients, m.expCoefficients);
  r.expHigh = {static_cast<std::uint64_t>(r.expCoefficients[3] >> (quickFraction - 70)),
               static_cast<std::int64_t>(r.expCoefficients[4] >> (quickFraction - 72)),
               static_cast<std::uint64_t>(r.expCoefficients[5] >> (quickFraction - 75))};
  r.expNear = nearTerms(m.expCoefficients);
  // 2^(-j/256) = 2^((256 - j)/256) / 2, and 2^-0 = 1 exactly: either sign by one look-up.
  const i128 one = static_cast<i128>(1) << quickFraction;
  for (std::size_t j = 0; j <= 256; ++j) {
    const i128 up = quickFromMaster(m.twoToThe[j]);
    const i128 down = j == 0 ? up : quickFromMaster(m.twoToThe[256 - j]) >> 1;
    r.twoToThe[0][j] = {splitWord(up), up - one};
    r.twoToThe[1][j] = {splitWord(down), one - down};
  }
  // For a negative x the index is that of |x|'s step, k + 128, whose entry holds the step -k.
  for (std::size_t i = 0; i < 256; ++i) {
    for (const bool negative : {false, true}) {
      const Master& d = master.fineStepMinus1Scaled[negative ? 256 - i : i];
      const i128 minus1 = quickFromMaster(d);
      const i128 factor = quickFromMaster(Master::whole(1) + soft::shiftRight(d, 8)) * 2;
      r.fineSteps[negative][i] = {negative ? -minus1 : minus1, splitWord(negative ? -factor : factor)};
    }
  }
  return r;
}

// Inline, so that each step pays only the test that the tables are made, not a call
// (BM_twoToXMinus1: 4.09 -> 3.89 with 4096 operands, 4.36 -> 4.19 with 65536).
inline const QuickTables& quickTables() {
  static const QuickTables t = makeQuickTables();
  return t;
}

// One half of the polynomial below: the sum of c_k y^((k - First) / 2) over k = First, First + 2,
// ... by Horner's rule in y = x^2. The terms from `Short` on are below 2^-63 of the sum, so they
// are summed in 64 bits (61 fraction bits) and only the rest in 128: the same accuracy for about
// half the work.
template <std::size_t First, std::size_t Short, std::size_t K>
i128 quickHalfPolynomial(const std::array<i128, K>& coefficients, i128 y) {
  constexpr std::size_t last = (K - 1 - First) / 2 * 2 + First;  // the highest index of this parity
  static_assert(Short <= last && First < Short);
  const auto yShort = static_cast<std::int64_t>(y >> 64);
  auto tail = static_cast<std::int64_t>(coefficients[last] >> 64);
  for (std::size_t k = last; k >= Short + 2;) {
    k -= 2;
    tail = static_cast<std::int64_t>(coefficients[k] >> 64) +
           static_cast<std::int64_t>((static_cast<i128>(yShort) * tail) >> (quickFraction - 64));
  }
  constexpr std::size_t firstShort = (Short - First + 1) / 2 * 2 + First;  // the lowest index >= Short
  i128 acc = static_cast<i128>(tail) * (static_cast<i128>(1) << 64);
  for (std::size_t k = firstShort; k > First;) {
    k -= 2;
    acc = coefficients[k] + quickMultiply(y, acc);
  }
  return acc;
}

// The polynomial sum of c_k x^k for small x, as E(x^2) + x O(x^2) with the even and the odd terms
// in two independent chains, which the processor works on side by side: half as many dependent
// multiplications in a row as Horner's rule in x, for two more.
template <std::size_t Short, std::size_t K>
i128 quickPolynomial(const std::array<i128, K>& coefficients, i128 x) {
  static_assert(Short < K);
  const i128 y = quickMultiply(x, x);
  const i128 even = quickHalfPolynomial<0, Short>(coefficients, y);
  const i128 odd = quickHalfPolynomial<1, Short>(coefficients, y);
  return even + quickMultiply(x, odd);
}

// The top 128 bits of the product of two 128-bit words, from three 64 x 64 products: the
// product of the two low words and the low halves of the two others are left out, so the result
// lies up to 2 units below floor(a b / 2^128).
inline u128 highProduct(u128 a, u128 b) {
  const auto ah = static_cast<std::uint64_t>(a >> 64);
  const auto al = static_cast<std::uint64_t>(a);
  const auto bh = static_cast<std::uint64_t>(b >> 64);
  const auto bl = static_cast<std::uint64_t>(b);
  return static_cast<u128>(ah) * bh + ((static_cast<u128>(ah) * bl) >> 64) + ((static_cast<u128>(al) * bh) >> 64);
}

// The same for a square, from two products: up to 1 unit below floor(a^2 / 2^128).
inline u128 highSquare(u128 a) {
  const auto ah = static_cast<std::uint64_t>(a >> 64);
  const auto al = static_cast<std::uint64_t>(a);
  return static_cast<u128>(ah) * ah + ((static_cast<u128>(ah) * al) >> 63);
}

// The top word of a 64 x 64 product shifted down by `shift` more places.
inline std::uint64_t wordProductShifted(std::uint64_t a, std::uint64_t b, int shift) {
  return static_cast<std::uint64_t>((static_cast<u128>(a) * b) >> (64 + shift));
}

// The fast logarithm's constants: the logarithms of its two table steps (soft_step_tables.hpp)
// times 2^122, rounded to nearest, and the magnitudes |c_k| = 1 / ((k + 1) ln 2) of its
// polynomial in the widths and scales that its evaluation takes them in, truncated.
struct QuickLogTables {
  std::array<i128, soft::fastLogEntries> first;     // -log2(r_i) * 2^122
  std::array<i128, soft::fastFineLogEntries> fine;  // -log2(s_k) * 2^122
  u128 c0;                                          // * 2^127
  u128 c1;                                          // * 2^128
  u128 c2;                                          // * 2^128
  std::uint64_t c3;                                 // * 2^65
  std::uint64_t c4;                                 // * 2^65
  std::uint64_t c5;                                 // * 2^66
  std::uint64_t c6;                                 // * 2^66
  std::uint64_t c7;                                 // * 2^66
};

// floor(m * 2^p) modulo 2^128 for a full-width value (two's complement), 0 <= p < 192.
u128 scaledMaster(const Master& m, int p) {
  u128 r = 0;
  for (int i = 0; i < soft::masterLimbs; ++i) {
    const int shift = p - 64 * i;
    if (shift >= 128 || shift <= -64) continue;
    const std::uint64_t limb = m.limb[static_cast<std::size_t>(i)];
    r |= shift >= 0 ? static_cast<u128>(limb) << shift : static_cast<u128>(limb >> -shift);
  }
  return r;
}

// m * 2^122 rounded to nearest, for |m| < 2.
i128 roundedLog(const Master& m) { return (static_cast<i128>(scaledMaster(m, 123)) + 1) >> 1; }

[[gnu::noinline]] QuickLogTables makeQuickLogTables() {
  const auto& master = masterTables();
  QuickLogTables r;
  for (std::size_t i = 0; i < r.first.size(); ++i) r.first[i] = roundedLog(master.fastLogOfReciprocal[i]);
  for (std::size_t k = 0; k < r.fine.size(); ++k) r.fine[k] = roundedLog(master.fastFineLogOfReciprocal[k]);
  const auto c = [&](int k, int p) { return scaledMaster(soft::magnitude(master.values.logCoefficients[static_cast<std::size_t>(k)]), p); };
  r.c0 = c(0, 127);
  r.c1 = c(1, 128);
  r.c2 = c(2, 128);
  r.c3 = static_cast<std::uint64_t>(c(3, 65));
  r.c4 = static_cast<std::uint64_t>(c(4, 65));
  r.c5 = static_cast<std::uint64_t>(c(5, 66));
  r.c6 = static_cast<std::uint64_t>(c(6, 66));
  r.c7 = static_cast<std::uint64_t>(c(7, 66));
  return r;
}

inline const QuickLogTables& quickLogTables() {
  static const QuickLogTables t = makeQuickLogTables();
  return t;
}

template <std::size_t N, class Step>
constexpr std::array<std::uint32_t, N> stepTable(int first, Step step) {
  std::array<std::uint32_t, N> table{};
  for (std::size_t i = 0; i < N; ++i) table[i] = step(first + static_cast<int>(i));
  return table;
}
constexpr auto fastLogReciprocals = stepTable<soft::fastLogEntries>(0, soft::fastLogReciprocal);
constexpr auto fastFineLogReciprocals = stepTable<soft::fastFineLogEntries>(-soft::fastFineLogLast, soft::fastFineLogReciprocal);

// magnitude * 2^-fraction with the sign, normalised, for a magnitude of at least 2^64.
inline SoftQuickLogarithm quickLogFromMagnitude(u128 magnitude, int fraction, bool negative) {
  const auto high = static_cast<std::uint64_t>(magnitude >> 64);
  const auto low = static_cast<std::uint64_t>(magnitude);
  // The top word is not zero: the count needs no test for it, and the shift stays below 64.
  const int shift = std::countl_zero(high | 1);
  const std::uint64_t top = (high << shift) | ((low >> 1) >> (63 - shift));
  return {negative, soft::bias + 127 - fraction - shift, (static_cast<u128>(top) << 64) | (low << shift)};
}

// log2 x = z P(z) next to 1, x in [1 - 3/512, 1 + 1/256), where z = x - 1 keeps all its bits:
// normalised, not reduced by a table step.
[[gnu::noinline]] u128 log2NearOne(const SoftReal& x, std::int32_t e, std::int32_t& power) {
  const QuickTables& t = quickTables();
  const bool zNegative = e < 0;
  const u128 sig = x.significand;
  const u128 zMagnitude = zNegative ? ((u128{1} << 64) - sig) << 16 : (sig - soft::integerBit) << 17;  // |z| * 2^80
  const i128 zAbs = static_cast<i128>(zMagnitude << (quickFraction - 80));
  const i128 p = quickPolynomial<quickLogShort>(t.logCoefficients, zNegative ? -zAbs : zAbs);
  const int lead = 127 - soft::leadingZeros128(zMagnitude);
  const auto zn = static_cast<i128>((zMagnitude << (127 - lead)) >> (127 - quickFraction));  // in [1, 2)
  // zn P(z) lies within [1.4, 2.9), times 2^(lead - 80).
  power = lead - 80 - quickFraction;
  return static_cast<u128>(quickMultiply(zn, p));
}

// log2 x = e + log2 m, m in [1, 2): m = (1 + z) / r_i and 1 + z = (1 + z') / s_k (see
// soft_step_tables.hpp), so that log2 m = -log2 r_i - log2 s_k + log2(1 + z') with 0 <= z' < 2^-14.67,
// all of it exact but the logarithms. log2(1 + z') = c_0 z' - z'^2 (|c_1| - c_2 z') - z'^4 G with
// G = |c_3| - c_4 z' + |c_5| z'^2 - c_6 z'^3 + |c_7| z'^4: the coefficients' signs alternate and
// z' is not negative, so every part is a magnitude, and the parts are formed side by side, three
// products deep, where Horner's rule put eight in a row (soft_path_bench over the unit, medians of
// 7 alternating processes: BM_yLog2X 2.38 -> 1.53 with 4096 operands, 2.38 -> 1.46 with 65536;
// BM_kernel 2.73 -> 2.29).
// Error, in units of 2^-122, the fixed point of the sum: the tables 0.5 each (rounded); c_0 z' 1
// (its truncation to 2^-122; the product's own below 2^-17); z'^2 (|c_1| - c_2 z') well below
// 2^-20 before its truncation, and z'^4 G: z'^4 within 1 unit of 2^-122 times G < 0.361, G within
// 3 units of 2^-65 times z'^4 < 2^-58.71, 0.93; the two truncated together, 1; the term left out,
// c_8 z'^9 < 2^-134.6. Below 4.3 units = 2^-119.9 in all, over |log2 x| >= 2^-7.47 where it is
// smallest (x = 1 + 1/256; closer to 1 takes log2NearOne): within 2^-112.4 relative. Beyond
// |e| = 63, 1 unit of 2^-108 more over |log2 x| > 62: within 2^-113.9.
// The value goes out as |log2 x| = magnitude * 2^power, the magnitude at least 2^112 and not
// normalised, and with the sign of e: the product with y normalises once, after its
// multiplications. The magnitude alone comes back in registers; the power, needed later, in memory.
u128 log2QuickMagnitude(const SoftReal& x, std::int32_t& power) {
  const QuickLogTables& t = quickLogTables();
  const std::int32_t e = x.exponent - soft::bias;  // x = m 2^e, m = sig / 2^63
  const auto i = static_cast<std::size_t>(((x.significand >> 55) + 1) >> 1) - 128;  // round(128 (m - 1))
  if ((e == 0 && i == 0) || (e == -1 && i >= 127)) [[unlikely]] return log2NearOne(x, e, power);
  const u128 scaled = static_cast<u128>(x.significand) * fastLogReciprocals[i];  // (1 + z) * 2^80
  const auto k = static_cast<std::size_t>(static_cast<std::uint64_t>(scaled >> 65) - ((1 << 15) - soft::fastFineLogLast));
  // z' * 2^142 = ((1 + z) 2^80 S_k - 2^97) 2^45, below 2^128: modulo 2^128, 2^97 * 2^45 is 0, so
  // (1 + z) 2^80 is shifted while S_k is looked up and the product is z' itself (BM_kernel,
  // medians of 41 alternating processes: 2.22 -> 2.21, the fastest run 111.6 -> 109.4 us).
  const u128 u = (scaled << 45) * fastFineLogReciprocals[k];
  const u128 linear = highProduct(t.c0, u);                                      // c_0 z' * 2^141
  const u128 w = highSquare(u);                                                  // z'^2 * 2^156
  const u128 h = t.c1 - (highProduct(t.c2, u) >> 14);                            // (|c_1| - c_2 z') * 2^128
  const auto wTop = static_cast<std::uint64_t>(w >> 64);                         // z'^2 * 2^92
  const auto w2 = static_cast<std::uint64_t>(highSquare(w) >> 62);               // z'^4 * 2^122
  const std::uint64_t a = t.c4 + wordProductShifted(t.c6, wTop, 29);             // (c_4 + c_6 z'^2) * 2^65
  const std::uint64_t g = t.c3 + wordProductShifted(t.c5, wTop, 29) + wordProductShifted(t.c7, w2, 59) -
                          wordProductShifted(static_cast<std::uint64_t>(u >> 64), a, 14);  // G * 2^65
  const u128 square = highProduct(w, h) + ((static_cast<u128>(w2) * g) >> 31);  // z'^2 (|c_1| - c_2 z') + z'^4 G, * 2^156
  const i128 fraction = t.first[i] + t.fine[k] + static_cast<i128>(linear >> 19) - static_cast<i128>(square >> 34);  // log2 m * 2^122
  // The magnitude at 2^122 takes |e| up to 63 (|log2 x| < 64), in 128-bit words where the signed
  // value need not fit; beyond, where |log2 x| > 62, the same relative error leaves room for 14
  // fewer fraction bits. The sign of log2 x is that of e, and it comes off by a mask.
  const auto whole = static_cast<u128>(static_cast<i128>(e));
  const u128 sign = u128{0} - static_cast<u128>(e < 0);
  const bool large = e < -63 || e > 63;
  power = large ? -108 : -122;
  const u128 value = large ? (whole << 108) + static_cast<u128>(fraction >> 14) : (whole << 122) + static_cast<u128>(fraction);
  return (value ^ sign) - sign;
}

// The fast logarithm normalised, as the tests see it.
SoftQuickLogarithm log2Quick(const SoftReal& x) {
  std::int32_t power = 0;
  const u128 magnitude = log2QuickMagnitude(x, power);
  return quickLogFromMagnitude(magnitude, -power, x.exponent < soft::bias);
}

// Error bounds: below 2^-108 and 2^-228 relative, with room to spare (the evaluations err by a
// few dozen units of 2^-125 and 2^-256 over values of at least 2^-9.5 where they are not
// normalised).
constexpr int fastBits = 108;
constexpr int wideBits = 228;
// The fast error bound in units of the 64 bits below a 64-bit significand: 2^-108 of a mantissa
// below 2^128 is below 2^20 of those units; two more for margin. Both fast roundings test it.
constexpr std::uint64_t quickMidpointGuard = (std::uint64_t{1} << 20) + 2;

// Whether a quick result's mantissa m (top bit set, exponent at least 1) lies so far from a rounding
// midpoint that the error bound (2^-108 relative: below 2^20 units of m, m < 2^128) leaves its
// side certain.
inline bool quickClearOfMidpoint(u128 m) {
  const auto extra = static_cast<std::uint64_t>(m);
  // |extra - 2^63| by a mask: on which side of the midpoint a result lies is as good as random,
  // also for the same 4096 arguments over and over (soft_path_bench over the unit, medians of 11
  // processes: FYL2X 2.46 -> 2.25 with 4096 operands, 2.57 -> 2.27 with 65536; F2XM1 4.93 -> 5.19
  // and 6.82 -> 6.01; BM_kernel 2.31 -> 2.33).
  const std::uint64_t offset = extra ^ soft::integerBit;  // extra - 2^63, two's complement
  const std::uint64_t side = std::uint64_t{0} - (offset >> 63);
  const std::uint64_t distance = (offset ^ side) - side;
  return distance > quickMidpointGuard;
}

// Rounds a quick result, value = m * 2^(exponent - 16383 - 127) with m's top bit set, when its
// error bound (2^-108 relative: below 2^20 units of m, m < 2^128) keeps it clear of the rounding
// midpoint. A result in the denormal range takes the general way.
// Inline at every call, as it was before FYL2X's denormal results came to call it apart: from
// then on the compiler kept it out of line, in F2XM1's small arguments too.
[[gnu::always_inline]] inline std::optional<SoftReal> quickRound(bool negative, std::int32_t exponent, u128 m, bool anyway) {
  if (exponent < 1) {
    return roundWide(negative, exponent, std::array<std::uint64_t, 2>{static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m)},
                     fastBits, anyway);
  }
  if (!anyway && !quickClearOfMidpoint(m)) return std::nullopt;
  // The rounding inline: 5 % fewer instructions in F2XM1, 6 % in FYL2X (callgrind, one kernel run).
  return soft::roundPack(negative, exponent, m);
}

// y * |log2 x| before its rounding, from the fast logarithm's magnitude * 2^power (at least
// 2^112): value = m * 2^(exponent - 16383 - 127), m the product's top 128 bits normalised, with a
// sticky bit for the rest. One count of leading zeros after the two multiplications normalises
// it, where the logarithm was normalised before them and the product by one place after
// (soft_path_bench BM_kernel over the unit, medians of 41 alternating processes, twice: 1.75 ->
// 1.73 and 1.79 -> 1.78; the fastest runs 103.1 -> 97.6 and 104.8 -> 102.1 us).
struct QuickProduct {
  bool negative;
  std::int32_t exponent;
  u128 m;
};

inline QuickProduct quickProduct(u128 magnitude, std::int32_t power, bool negative, const SoftReal& y) {
  const u128 high = static_cast<u128>(static_cast<std::uint64_t>(magnitude >> 64)) * y.significand;
  const u128 low = static_cast<u128>(static_cast<std::uint64_t>(magnitude)) * y.significand;
  // The product's three words, the top one not zero.
  const u128 top = high + (low >> 64);
  const auto word2 = static_cast<std::uint64_t>(top >> 64);
  const auto word1 = static_cast<std::uint64_t>(top);
  const auto word0 = static_cast<std::uint64_t>(low);
  const int shift = std::countl_zero(word2 | 1);  // below 64: no test for zero, no shift by 64
  const std::uint64_t m2 = (word2 << shift) | ((word1 >> 1) >> (63 - shift));
  const std::uint64_t m1 = (word1 << shift) | ((word0 >> 1) >> (63 - shift));
  const std::uint64_t rest = word0 << shift;
  const std::int32_t exponent = y.exponent + 128 + power - shift;
  if (exponent >= soft::maxExponent) softSignal(softFlag::overflow | softFlag::inexact);
  return {negative != y.negative, exponent, (static_cast<u128>(m2) << 64) | m1 | (rest != 0 ? 1 : 0)};
}

// A quick F2XM1 value (125 fraction bits) times 2^power, normalised and rounded.
std::optional<SoftReal> quickRoundValue(i128 value, std::int32_t power) {
  const bool negative = value < 0;
  const auto magnitude = static_cast<u128>(negative ? -value : value);
  const int shift = soft::leadingZeros128(magnitude);
  return quickRound(negative, soft::bias + power + 127 - quickFraction - shift, magnitude << shift, false);
}

// a b in full for two signed words: one multiplication. The compiler, seeing a word taken from
// the top of a 128-bit value, multiplies it as 128 bits (three multiplications).
inline i128 signedProduct(std::int64_t a, std::int64_t b) {
#if defined(__x86_64__)
  std::uint64_t low;
  std::uint64_t high;
  asm("imulq %3" : "=a"(low), "=d"(high) : "%a"(a), "rm"(b) : "cc");
  return static_cast<i128>((static_cast<u128>(high) << 64) | low);
#else
  return static_cast<i128>(a) * b;
#endif
}

// P(r) for the remainder of the two table steps, |r| <= 2^-17, given exactly as R = r * 2^80:
// P = c_0 + c_1 r + c_2 r^2 + r^3 S with S = c_3 + c_4 r + c_5 r^2, the four terms side by side,
// each from single-word products of R, R^2 and R^3 with the constants cut into words for them
// (ExpNearTerms): Horner's rule put six products in a row, and even the two halves of the
// previous form (c_0 + r (c_1 + c_2 r) beside r^3 S) put four of them in a row on the longer one
// (4096 arguments from 2^-9 to 1/2, timed in one process beside a fixed earlier build of this
// step: 0.95 -> 0.81 of its time).
// Error, besides the terms left out (c_6 r^6 < 2^-118): c_1 r within 1.3 u (the constant to
// 2^-110, one truncation), c_2 r^2 within 3.3 u (the constant to 2^-64 over R^2's top word, three
// truncations), r^3 = C * 2^-112 within 1.5 * 2^-112 (R^2's top word and one truncation), times
// S < 2^-6.69; S = s * 2^-69 within 3 * 2^-69 (three truncations), times |r|^3 <= 2^-51; c_0 and
// the product 2 u: P within 2^-116.3 in all (u = 2^-125).
inline i128 quickExpPolynomialNear(const QuickTables& t, std::int64_t remainder) {
  const ExpNearTerms& c = t.expNear;
  const i128 square = signedProduct(remainder, remainder);  // r^2 * 2^160, exact
  const auto squareHigh = static_cast<std::uint64_t>(static_cast<u128>(square) >> 64);  // below 2^62
  const auto squareLow = static_cast<std::uint64_t>(square);
  const i128 c1r = signedProduct(c.c1High, remainder) + static_cast<std::int64_t>(signedProduct(c.c1Low, remainder) >> 64);
  const i128 c2r2 = static_cast<i128>(static_cast<u128>(c.c2Whole) * squareHigh) +
                    static_cast<std::int64_t>((static_cast<u128>(c.c2Fraction) * squareHigh) >> 64) +
                    static_cast<std::int64_t>((static_cast<u128>(c.c2Whole) * squareLow) >> 64);
  const auto cube = static_cast<std::int64_t>(signedProduct(static_cast<std::int64_t>(squareHigh), remainder) >> 64);  // r^3 2^112
  const std::int64_t s = c.c3 + static_cast<std::int64_t>(signedProduct(c.c4, remainder) >> 83) +
                         static_cast<std::int64_t>((static_cast<u128>(c.c5) * squareHigh) >> 102);  // S * 2^69
  return t.expCoefficients[0] + c1r + c2r2 + (signedProduct(s, cube) >> 56);
}

// The two table steps for 2^-17 <= |x| < 1 (e from -17 to -1), in single words. M = |x| * 2^80
// is exact in 97 bits; n = round(M / 2^64) = round(65536 |x|) gives j = round(n / 256) and the
// fine index (n + 128) mod 256 = k + 128 of |x|'s steps, and the remainder R = M - n 2^64 is M's
// low word read as signed. For a negative x, whose steps are -j/256 and -k/65536, a midpoint
// rounds towards zero, so that -R stays in a word.
// Formed from the significand by two shifts and a carry, in place of 128-bit arithmetic on x
// (BM_twoToXMinus1: 4.39 -> 4.09 with 4096 operands, 4.49 -> 4.31 with 65536).
struct ExpSteps {
  int j;                   // 0 to 256
  int fine;                // 0 to 255: k + 128 for |x|
  std::int64_t remainder;  // r * 2^80 with x's sign, |r| <= 2^-17
};

inline ExpSteps reduceExpArgument(const SoftReal& x, std::int32_t e) {
  const int shift = (e + 17) & 63;  // 0 to 16 where it serves
  const std::uint64_t low = x.significand << shift;
  const std::uint64_t high = (x.significand >> 1) >> (63 - shift);
  const std::uint64_t negative = x.negative;
  const auto cell = static_cast<int>(high + static_cast<std::uint64_t>((static_cast<u128>(low) + (soft::integerBit - negative)) >> 64)) + 128;
  const std::uint64_t wordSign = std::uint64_t{0} - negative;
  return {cell >> 8, cell & 255, static_cast<std::int64_t>((low ^ wordSign) - wordSign)};
}

// What the fast F2XM1 tells its `finish` besides the value: whether the result is known to be
// normal, which spares its rounding the denormal range and the sign.
using KnownNormal = std::true_type;  // the value is |2^x - 1|, x's sign the result's
using MaybeTiny = std::false_type;   // the value is 2^x - 1 with its sign (x next to the denormals)

// v >> n for any n >= 0: the small argument's terms shift by more than 128 places for tiny x.
inline u128 shiftedDown(u128 v, int n) { return n < 128 ? v >> n : 0; }

// 2^x - 1 = x P(x) for |x| < 2^-17, with x's significand kept whole, and P(x) as for the
// remainder above, c_0 + c_1 x + c_2 x^2 + x^3 S(x), in magnitudes: |x| = sig * 2^(-80 - d) with
// d = -17 - e, each product with sig exact to its truncation, then shifted down by d and given
// x's sign; the terms side by side, and x P(x) from two products of sig with P's words.
// Horner's rule in 128-bit products made this the slowest of the three ranges: 4096
// arguments from 2^-20 to 2^-18, the step's median time over 9 alternating processes, 24.7 ns ->
// 16.3 ns (BM_twoToXMinus1 over the unit, 15 processes: 3.92 -> 3.69 with 4096 operands, 4.14 ->
// 4.08 with 65536). Out of line: inlined, it slowed the two other ranges by about 2 ns. The
// terms side by side in place of c_0 + x (c_1 + c_2 x), and the two products in place of four:
// the same 4096 arguments, timed in one process beside a fixed earlier build of this step, 1.02
// -> 0.89 of its time.
template <class Finish>
[[gnu::noinline]] auto twoToXMinus1Small(const QuickTables& t, const SoftReal& x, std::int32_t e, Finish finish) {
  const int d = -17 - e;
  const std::uint64_t sig = x.significand;
  const bool negative = x.negative;
  const auto withSign = [negative](i128 v) { return negative ? -v : v; };
  // c_1 |x| 2^125: the top 128 bits of c_1 2^125 times sig, shifted down by 16 + d.
  const auto c1 = static_cast<u128>(t.expCoefficients[1]);
  const u128 c1x = static_cast<u128>(static_cast<std::uint64_t>(c1 >> 64)) * sig + ((static_cast<u128>(static_cast<std::uint64_t>(c1)) * sig) >> 64);
  // c_2 x^2 2^125 = c_2 2^29 sig^2 2^(-64 - 2d), c_2 2^29 in two words.
  const u128 sigSquared = static_cast<u128>(sig) * sig;
  const auto squareHigh = static_cast<std::uint64_t>(sigSquared >> 64);
  const ExpNearTerms& near = t.expNear;
  const u128 c2x2 = static_cast<u128>(near.c2Whole) * squareHigh + ((static_cast<u128>(near.c2Fraction) * squareHigh) >> 64) +
                    ((static_cast<u128>(near.c2Whole) * static_cast<std::uint64_t>(sigSquared)) >> 64);
  const i128 linear = t.expCoefficients[0] + withSign(static_cast<i128>(shiftedDown(c1x, 16 + d))) + static_cast<i128>(shiftedDown(c2x2, 2 * d));
  // |x|^2 = square * 2^(2e - 62) and |x|^3 = cube * 2^(3e - 61), each within 2^-61 relative.
  const std::uint64_t square = squareHigh;
  const auto cube = static_cast<std::uint64_t>((static_cast<u128>(square) * sig) >> 64);
  const auto c4x = static_cast<std::uint64_t>(shiftedDown(static_cast<u128>(t.expHigh.c4) * sig, 82 + d));  // c_4 |x| * 2^70
  const std::uint64_t s = t.expHigh.c3 + (negative ? std::uint64_t{0} - c4x : c4x) +
                          static_cast<std::uint64_t>(shiftedDown(static_cast<u128>(t.expHigh.c5) * square, 101 + 2 * d));  // S * 2^70
  const auto p = static_cast<u128>(linear + withSign(static_cast<i128>(shiftedDown(static_cast<u128>(cube) * s, 57 + 3 * d))));
  // |x| P 2^(125 - e) = sig P 2^-63: 2 sig ph + sig pl 2^-63 for P = ph 2^64 + pl.
  const auto magnitude = static_cast<i128>((static_cast<u128>(sig) * static_cast<std::uint64_t>(p >> 64)) * 2 +
                                           ((static_cast<u128>(sig) * static_cast<std::uint64_t>(p)) >> 63));
  // |2^x - 1| is at least 0.69 |x|: normal unless x lies within a few binades of the smallest
  // normal number.
  if (e > -16300) [[likely]] return finish(magnitude, e, KnownNormal{});
  return finish(withSign(magnitude), e, MaybeTiny{});  // the value times 2^e
}

// Error bounds of the fast F2XM1, in units of 2^-125 (u) and relative to the result, which the
// rounding test takes as 2^-108:
// - 2^-17 <= |x| < 1 (the two table steps): |2^x - 1| 2^s = |T - 1| 2^s + |T r| 2^s P(r) with
//   T = T_j (1 + D_k), s = 8 for j = 0 and 0 otherwise. The tables are truncated: T_j to 1 u
//   (1.5 u, halved, for a negative x), D_k 256 to 1 u, 2^(k/65536) to 2^-125. |T - 1| 2^s is for
//   j > 0 |T_j - 1| (1.5 u) + T_j D_k (its product within 1.5 units of 2^-122, then 1 u from the
//   shift's truncation, and its inputs' errors over 256), and for j = 0 |D_k| 256 (1 u).
//   |T r| 2^s with 128 fraction bits errs by about 1 unit of 2^-128 (the products' truncations),
//   times P < 0.7; P's error, within 2^-116.3 below, times |T r| 2^s <= 2^-8.99, by 0.8 u; the
//   product by 1.5 u. In all below 4.2 u for j > 0, over a result of at least
//   1 - 2^(-127.5/65536) > 2^-9.54: below 2^-113.3 relative; below 3.5 u for j = 0 (u = 2^-133
//   then), over a result of at least ln 2 * 2^-17 > 2^-17.53: below 2^-113.6.
// - |x| < 2^-17 (e < -17): x P(x) with x's significand whole; P within 2^-116.5 (the terms left
//   out 2^-118, |x|^3 S within 2^-118.7 from the truncations of |x|^2 and |x|^3, each within
//   2^-61 relative, and 2^-119.4 from S, c_1 |x|, c_2 x^2 and c_0 within 4 u), over P > 0.69,
//   and the product by 1 u over at least 2^124 u: below 2^-116 relative.
// Measured against MPFR over eight million arguments, two million with |x| >= 1/512, two million
// between 2^-17 and 1/512 and four million below, half of them with the significand's low 40 bits
// next to 0 or to all ones: below 2^-114.0, 2^-114.4 and 2^-116.9 in the three ranges.
// The value, value * 2^(power - 125), goes to `finish` with KnownNormal or MaybeTiny: the
// rounding, or a test of the bounds.

// The top 128 bits of a b for a signed 128-bit a = ah 2^64 + al and a split word b (b.high >= 0):
// three single-word products of operands of known sign, the low words' one (below half a unit)
// left out and the middle sum truncated once, so that it lies within 1.5 units of the exact top.
inline i128 topProduct(i128 a, SplitWord b) {
  const auto ah = static_cast<std::int64_t>(a >> 64);
  const auto al = static_cast<std::uint64_t>(a);
  const i128 middle = signedProduct(ah, b.low) + static_cast<i128>(static_cast<u128>(al) * static_cast<std::uint64_t>(b.high));
  return signedProduct(ah, b.high) + static_cast<std::int64_t>(middle >> 64);
}

// a + t p for a >= 0 and p > 0 (below 2^126) with 125 fraction bits and a signed t with 128, to
// 125 fraction bits, from three single-word products: t = th 2^64 + tl and p = ph 2^64 + pl with
// pl read as signed, so that each product has operands of known sign. The low words' product
// (below half a unit of 2^-125) is left out and the middle sum truncated once: within 1.5 units.
inline i128 plusProduct(i128 a, i128 t, i128 p) {
  const auto th = static_cast<std::int64_t>(t >> 64);
  const auto tl = static_cast<std::uint64_t>(t);
  const auto pl = static_cast<std::int64_t>(static_cast<std::uint64_t>(p));
  const std::uint64_t ph = static_cast<std::uint64_t>(static_cast<u128>(p) >> 64) + (static_cast<std::uint64_t>(pl) >> 63);
  const i128 middle = signedProduct(th, pl) + static_cast<i128>(static_cast<u128>(tl) * ph);
  return a + signedProduct(th, static_cast<std::int64_t>(ph)) + static_cast<std::int64_t>(middle >> 64);
}

// v >> n (arithmetic) for 0 < n < 64, which spares the compiler's test for longer shifts.
inline i128 shiftRightBelow64(i128 v, int n) {
  const auto high = static_cast<std::int64_t>(v >> 64);
  const auto low = static_cast<std::uint64_t>(v);
  const std::uint64_t shifted = (low >> n) | (static_cast<std::uint64_t>(high) << (64 - n));
  return static_cast<i128>((static_cast<u128>(static_cast<std::uint64_t>(high >> n)) << 64) | shifted);
}

// One chain for both table ranges, j > 0 and j = 0, which differ only in the scale 2^s (s = 8 for
// j = 0, so that the small value keeps its relative accuracy): a branch between them guessed
// wrong on most mixed arguments. (T - 1) 2^s = (T_j - 1) + T_j D_k, or D_k 2^8 for j = 0, and
// T r 2^s = T_j (2^(k/65536) R), or 2^(k/65536) r 2^8, are formed beside the polynomial from the
// table values, each in at most two products, so that only one product follows the polynomial.
// With the polynomial's terms side by side and the rounding of a known-normal magnitude
// (soft_path_bench BM_twoToXMinus1 over the unit, medians of 15 processes alternating with the
// build before: 3.66 -> 2.68 with 4096 operands, 3.93 -> 2.80 with 65536).
template <class Finish>
auto twoToXMinus1Fast(const SoftReal& x, Finish finish) {
  const QuickTables& t = quickTables();
  const std::int32_t e = x.exponent - soft::bias;
  if (e < -17) return twoToXMinus1Small(t, x, e, finish);
  const auto [j, fine, remainder] = reduceExpArgument(x, e);
  const i128 p = quickExpPolynomialNear(t, remainder);
  const bool nearZero = j == 0;
  const CoarseExpStep& coarse = t.twoToThe[x.negative][static_cast<std::size_t>(j)];
  const FineExpStep& step = t.fineSteps[x.negative][static_cast<std::size_t>(fine)];
  // |T - 1| 2^s: |T_j - 1| + |T_j D_k|, the product's top word T_j D_k 256 with 122 fraction
  // bits, or |D_k| 2^8 for j = 0, where the product is taken with 0 in place of T_0.
  const auto productMask = static_cast<std::int64_t>(nearZero) - 1;
  const SplitWord coarseForProduct{coarse.power.high & productMask, coarse.power.low & productMask};
  const i128 bigMinus1 = coarse.minus1 + (topProduct(step.minus1Scaled, coarseForProduct) >> 5) +
                         (step.minus1Scaled & ~static_cast<i128>(productMask));
  // 2^(k/65536) R 2^62 (142 fraction bits), times T_j (139), then |T r| 2^s with 128.
  const i128 fineTimesR = signedProduct(step.factor.high, remainder) + static_cast<std::int64_t>(signedProduct(step.factor.low, remainder) >> 64);
  const i128 tr = shiftRightBelow64(topProduct(fineTimesR, coarse.power), 11 - (8 & -static_cast<int>(nearZero)));
  return finish(plusProduct(bigMinus1, tr, p), -(8 & -static_cast<std::int32_t>(nearZero)), KnownNormal{});
}

// The rounding of a magnitude known to round to a normal number, value * 2^(power - 125) with
// 2^115 < value < 2^126: its top word is never zero, and its rounding never meets a tie (the test
// leaves those to the wider evaluation), a denormal or an overflow.
template <class Wider>
inline SoftReal roundNormalQuick(bool negative, i128 value, std::int32_t power, Wider wider) {
  const auto high = static_cast<std::uint64_t>(static_cast<u128>(value) >> 64);
  const auto low = static_cast<std::uint64_t>(value);
  const int shift = __builtin_clzll(high);  // 2 to 13
  const std::uint64_t extra = low << shift;
  // |extra - 2^63| <= the guard, as in quickClearOfMidpoint: within the bound of a midpoint.
  if ((extra ^ soft::integerBit) + quickMidpointGuard <= 2 * quickMidpointGuard) [[unlikely]] return wider();
  std::uint64_t sig = ((high << shift) | (low >> (64 - shift))) + (extra >> 63);
  std::int32_t exponent = soft::bias + power + 127 - quickFraction - shift;
  if (sig == 0) [[unlikely]] {  // the carry out of all ones
    sig = soft::integerBit;
    ++exponent;
  }
  softState().flags |= extra != 0 ? softFlag::inexact : 0;
  return {sig, exponent, negative, SoftClass::normal};
}

std::uint64_t wideEvaluations = 0;

// F2XM1 from the wider evaluation, where the fast value lies too close to a rounding midpoint.
[[gnu::noinline]] SoftReal twoToXMinus1Wider(const SoftReal& x) {
  ++wideEvaluations;
  return *twoToXMinus1At<5>(x, wideBits, true);
}

// F2XM1 for 0 < |x| < 1, rounded from the fast value or, in doubt, from the wider one.
SoftReal twoToXMinus1Rounded(const SoftReal& x) {
  return twoToXMinus1Fast(x, [argument = &x](i128 value, std::int32_t power, auto range) {
    const auto wider = [argument] { return twoToXMinus1Wider(*argument); };
    if constexpr (decltype(range)::value) {
      return roundNormalQuick(argument->negative, value, power, wider);
    } else {
      if (auto r = quickRoundValue(value, power)) return *r;
      return wider();
    }
  });
}

}  // namespace

void softPrepareSteps() {
  quickTables();
  tables<5>();
}

std::uint64_t softWideEvaluations() { return wideEvaluations; }

SoftReal softYLog2XWide(const SoftReal& y, const SoftReal& x) { return *yLog2XAt<5>(y, x, wideBits, true); }
SoftReal softTwoToXMinus1Wide(const SoftReal& x) { return *twoToXMinus1At<5>(x, wideBits, true); }
SoftQuickLogarithm softLog2Quick(const SoftReal& x) { return log2Quick(x); }
SoftQuickValue softTwoToXMinus1Quick(const SoftReal& x) {
  return twoToXMinus1Fast(x, [&x](i128 value, std::int32_t power, auto range) {
    // The table steps give the magnitude; the value carries x's sign.
    return SoftQuickValue{decltype(range)::value && x.negative ? -value : value, power};
  });
}
std::optional<SoftReal> softRoundFastValue(bool negative, std::int32_t exponent, u128 mantissa) {
  return quickRound(negative, exponent, mantissa, false);
}

namespace {

// FYL2X for normal y and a positive normal x other than 1: the value itself. Inline, one call
// less in the chain (soft_path_bench BM_kernel over the unit, medians of 41 alternating
// processes: 2.20 -> 2.15).
[[gnu::always_inline]] inline SoftReal yLog2XFinite(const SoftReal& y, const SoftReal& x) {
  // For a power of two the quick logarithm is exact, and so is its rounding decision, ties included.
  const bool exact = x.significand == soft::integerBit;
  std::int32_t power = 0;
  const u128 magnitude = log2QuickMagnitude(x, power);
  const QuickProduct p = quickProduct(magnitude, power, x.exponent < soft::bias, y);
  // The common case rounded straight from the parts: through the optional of quickRound, the
  // result was assembled in memory from its narrow fields and read back whole, which the
  // processor cannot forward from the stores (perf, the kernel on the emulation path: this
  // function 12.4 % -> 8.7 % of the time; soft_path_bench over the unit, medians of 31
  // alternating processes: BM_kernel 2.20 -> 2.15, BM_yLog2X 1.47 -> 1.43 and 1.44 -> 1.40).
  if (p.exponent >= 1) {
    if (exact || quickClearOfMidpoint(p.m)) [[likely]] return soft::roundPack(p.negative, p.exponent, p.m);
  } else if (auto r = quickRound(p.negative, p.exponent, p.m, exact)) {
    return *r;
  }
  ++wideEvaluations;
  return *yLog2XAt<5>(y, x, wideBits, true);
}

}  // namespace

SoftReal softYLog2X(const SoftReal& y, const SoftReal& x) {
  // Two normal operands with x positive, the common case, first: one test for the ten below.
  const bool xOne = x.kind == SoftClass::normal && x.exponent == soft::bias && x.significand == soft::integerBit;
  if (x.kind == SoftClass::normal && y.kind == SoftClass::normal && !x.negative && !xOne) [[likely]] {
    return yLog2XFinite(y, x);
  }
  if (soft::isNaNLike(x) || soft::isNaNLike(y)) return soft::propagateNaN(y, x);
  soft::noteDenormals(x, y);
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
  return yLog2XFinite(y, x);
}

SoftReal softTwoToXMinus1(const SoftReal& x) {
  // A normal x below 1 in magnitude, the common case, first: one test for the cases below
  // (4096 arguments from 2^-9 to 1/2, timed in one process beside a fixed earlier build of this
  // step: 0.75 -> 0.71 of its time).
  if (x.kind == SoftClass::normal && x.exponent < soft::bias) [[likely]] return twoToXMinus1Rounded(x);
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
  return twoToXMinus1Rounded(x);
}

}  // namespace calcmeter
