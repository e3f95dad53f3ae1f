// Rounding and the four operations and the square root of the emulation path. Each operation
// unpacks nothing (its operands are unpacked already), handles the special operands first, forms
// the exact result or its exact rounding information in integers, and rounds once.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "float/soft_bits.hpp"
#include "float/soft_finite_arithmetic.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_pair_cases.hpp"
#include "float/soft_rounding.hpp"

namespace calcmeter {

using soft::u128;

SoftReal softRoundPack(bool negative, std::int32_t exponent, u128 m) { return soft::roundPack(negative, exponent, m); }

namespace {

// |a| >= |b|, by exponent and significand; both finite and non-zero.
bool magnitudeAtLeast(const SoftReal& a, const SoftReal& b) {
  return a.exponent != b.exponent ? a.exponent > b.exponent : a.significand >= b.significand;
}

SoftReal addFinite(const SoftReal& a, bool bNegative, const SoftReal& b) {
  // The larger magnitude first, chosen by selection rather than branches (which would guess wrong
  // half the time on mixed data).
  const bool aBigger = magnitudeAtLeast(a, b);
  const std::uint64_t bigSignificand = aBigger ? a.significand : b.significand;
  const std::uint64_t smallSignificand = aBigger ? b.significand : a.significand;
  const std::int32_t bigExponent = aBigger ? a.exponent : b.exponent;
  const std::int32_t smallExponent = aBigger ? b.exponent : a.exponent;
  const bool negative = aBigger ? a.negative : bNegative;
  // The significands at bits 126..63, bit 127 free for the carry of a sum; a difference is the
  // sum with the smaller one negated, and never negative.
  const u128 x = static_cast<u128>(bigSignificand) << 63;
  const u128 y = soft::shiftRightJam(static_cast<u128>(smallSignificand) << 63, bigExponent - smallExponent);
  const u128 flip = a.negative != bNegative ? ~static_cast<u128>(0) : 0;
  const u128 result = x + ((y ^ flip) - flip);
  if (result == 0) return soft::zero(false);  // x - x is +0 when rounding to nearest
  const int shift = soft::leadingZeros128(result);
  return soft::roundPack(negative, bigExponent + 1 - shift, result << shift);
}

// The magnitude of a normal number as one integer: exponent above significand.
inline u128 magnitudeKey(const SoftReal& x) {
  return (static_cast<u128>(static_cast<std::uint32_t>(x.exponent)) << 64) | x.significand;
}

// The sum of two normal numbers whose exponents differ by less than 64, in 128 bits: the form for
// a difference whose leading bits may cancel. The smaller significand, at bits 126..63 and
// shifted right by the difference, loses no bit, so the sum or difference is exact in 128 bits
// and needs no sticky bit. Signs, order and rounding are chosen without branches.
inline SoftReal addNormalsNear(const SoftReal& a, bool bNegative, const SoftReal& b) {
  const bool aBigger = magnitudeKey(a) >= magnitudeKey(b);
  const std::uint64_t bigSignificand = soft::choose(aBigger, a.significand, b.significand);
  const std::uint64_t smallSignificand = soft::choose(aBigger, b.significand, a.significand);
  const auto bigExponent = static_cast<std::int32_t>(
      soft::choose<std::uint32_t>(aBigger, static_cast<std::uint32_t>(a.exponent), static_cast<std::uint32_t>(b.exponent)));
  const int difference = std::abs(a.exponent - b.exponent);
  const bool negative = aBigger ? a.negative : bNegative;
  const u128 x = static_cast<u128>(bigSignificand) << 63;
  const u128 y = (static_cast<u128>(smallSignificand) << 63) >> difference;
  const u128 flip = static_cast<u128>(0) - static_cast<u128>(a.negative != bNegative);
  const u128 result = x + ((y ^ flip) - flip);
  if (result == 0) [[unlikely]] return soft::zero(false);  // x - x is +0 when rounding to nearest
  const int shift = soft::leadingZeros128(result);
  return soft::roundPack(negative, bigExponent + 1 - shift, result << shift);
}

// The sum of two normal numbers that need the general forms: exponents 64 or more apart, or a
// difference that may cancel many leading bits.
[[gnu::noinline]] SoftReal addGeneral(const SoftReal& a, const SoftReal& b, bool bNegative) {
  if (a.exponent - b.exponent < 64 && b.exponent - a.exponent < 64) return addNormalsNear(a, bNegative, b);
  return addFinite(a, bNegative, b);
}

// The sum by the classes when an operand is a zero, an infinity or a NaN: an infinity gives itself,
// and infinities of opposite signs are an invalid operation; a zero gives the other addend, and
// two zeros a zero negative only when both are.
constexpr soft::PairCase sumCase(SoftClass a, SoftClass b) {
  using soft::PairSign;
  const std::uint16_t flags = soft::denormalFlag(a, b);
  if (a == SoftClass::infinity) return {false, false, PairSign::own, b == SoftClass::infinity, flags};
  if (b == SoftClass::infinity) return {true, false, PairSign::operation, false, flags};
  if (b == SoftClass::zero) return {false, false, a == SoftClass::zero ? PairSign::firstAndOperation : PairSign::own, false, flags};
  return {true, false, PairSign::operation, false, flags};  // a zero, b finite
}
constexpr soft::PairTable sumCases = soft::pairTable(sumCase);

// A sum with a denormal operand: the general form, with the denormal flag.
[[gnu::noinline]] SoftReal addWithDenormal(const SoftReal& a, const SoftReal& b, bool bNegative) {
  softState().flags |= softFlag::denormal;
  return addFinite(a, bNegative, b);
}

// The sum when an operand is not a normal number: a denormal to the general form, the other
// classes by the table.
// (soft_path_bench BM_add/mixed:65536 over BM_add/operands:65536, medians of 9 processes:
// 1.57 -> 1.16, BM_subtract 1.66 -> 1.21, by the chain of tests on the classes before.)
[[gnu::noinline]] SoftReal addSpecial(const SoftReal& a, const SoftReal& b, bool bNegative) {
  if (soft::bothFinite(a, b)) return addWithDenormal(a, b, bNegative);
  const soft::PairCode c = sumCases[soft::pairIndex(a.kind, b.kind)];
  softSignal(soft::pairFlags(c, a, b, a.negative != bNegative));
  return soft::pairResult(c, a, b, bNegative);
}

// The sum of magnitudes big + small / 2^d, 0 <= d < 64, in 64-bit words: the sum and the bits of
// the smaller operand below it, one place to the right when the sum carries. Exact: the bits below
// the sum end at bit 64 - d >= 1, so the shift loses none.
inline SoftReal addMagnitudes(bool negative, std::int32_t exponent, std::uint64_t big, std::uint64_t small, int d) {
  const std::uint64_t lost = (small << 1) << (63 - d);  // small << (64 - d), and nothing for d = 0
  std::uint64_t sum = 0;
  const bool carry = __builtin_add_overflow(big, small >> d, &sum);
  const std::uint64_t extra = carry ? (sum << 63) | (lost >> 1) : lost;
  sum = carry ? (sum >> 1) | soft::integerBit : sum;
  return soft::roundPack(negative, exponent + static_cast<std::int32_t>(carry), (static_cast<u128>(sum) << 64) | extra);
}

// The difference of magnitudes big - small / 2^d, 2 <= d < 64: exact in two words, and at least
// half of big, so that its top bit is bit 63 or 62 and one shift by a place normalises it.
inline SoftReal subtractMagnitudes(bool negative, std::int32_t exponent, std::uint64_t big, std::uint64_t small, int d) {
  const std::uint64_t lost = small << (64 - d);
  const std::uint64_t low = std::uint64_t{0} - lost;
  const std::uint64_t high = big - (small >> d) - static_cast<std::uint64_t>(lost != 0);
  const std::uint64_t shift = (high >> 63) ^ 1;
  const std::uint64_t sig = (high << shift) | ((low >> 63) & shift);
  return soft::roundPack(negative, exponent - static_cast<std::int32_t>(shift), (static_cast<u128>(sig) << 64) | (low << shift));
}

// Two normal operands, the common case, in 64-bit words: the order by exponent alone (within one
// exponent the sum does not need it, and the difference takes the general form), then the sum or
// the difference of the magnitudes. Whether the signs agree, and whether a sum carries, are
// branches on the data; on mixed data they guess wrong often, and still cost less than the
// 128-bit form they spare.
// (soft_path_bench BM_add over the unit, medians of 7 processes: 2.35 -> 1.21 with 4096 operands,
// where the branches are learnt; 2.33 -> 3.30 with 65536, where they are not. Both forms chosen by
// masks instead measured 1.42 and 3.58.)
SoftReal addSigned(const SoftReal& a, const SoftReal& b, bool bNegative) {
  if (!soft::bothNormal(a, b)) [[unlikely]] return addSpecial(a, b, bNegative);
  const bool aBigger = a.exponent >= b.exponent;
  const std::uint64_t big = aBigger ? a.significand : b.significand;
  const std::uint64_t small = aBigger ? b.significand : a.significand;
  const std::int32_t exponent = aBigger ? a.exponent : b.exponent;
  const auto d = static_cast<std::uint32_t>(aBigger ? a.exponent - b.exponent : b.exponent - a.exponent);
  const bool negative = aBigger ? a.negative : bNegative;
  if (a.negative == bNegative) {
    if (d >= 64) [[unlikely]] return addGeneral(a, b, bNegative);
    return addMagnitudes(negative, exponent, big, small, static_cast<int>(d));
  }
  if (d - 2 >= 62) [[unlikely]] return addGeneral(a, b, bNegative);
  return subtractMagnitudes(negative, exponent, big, small, static_cast<int>(d));
}

// The product by the classes when an operand is a zero, an infinity or a NaN: an infinity gives an
// infinity, and an invalid operation with a zero; a zero gives a zero.
constexpr soft::PairCase productCase(SoftClass a, SoftClass b) {
  using soft::PairSign;
  const bool zero = a == SoftClass::zero || b == SoftClass::zero;
  if (a == SoftClass::infinity || b == SoftClass::infinity) {
    return {b == SoftClass::infinity, false, PairSign::operation, false, zero ? softFlag::invalid : soft::denormalFlag(a, b)};
  }
  return {b == SoftClass::zero, false, PairSign::operation, false, soft::denormalFlag(a, b)};
}
constexpr soft::PairTable productCases = soft::pairTable(productCase);

// The rounding of a product with a denormal operand, high:low with its top bit set and the
// exponent of that bit, without branches on the result's range: whether such a result is tiny,
// and whether it rounds to zero, is as good as random. It never overflows: the denormal's exponent
// is 0 or below. Tiny, the product shifts to the denormal scale by n = 1 - exponent places, at
// most 65: below the significand only the comparison with half and whether anything is left
// count, so the low word shifts as one sticky bit, and 65 places leave a remainder below half
// that is not zero, as every larger shift does.
inline SoftReal roundProductWithDenormal(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low) {
  const bool tiny = exponent <= 0;
  const std::uint64_t below = soft::choose<std::uint64_t>(tiny, static_cast<std::uint64_t>(low != 0), low);
  const int n = std::min(std::max(1 - exponent, 0), 65);
  const u128 shifted = ((static_cast<u128>(high) << 64) | below) >> n;
  auto sig = static_cast<std::uint64_t>(shifted >> 64);
  const std::uint64_t extra = static_cast<std::uint64_t>(shifted) | below;
  const bool inexact = extra != 0;
  const std::uint64_t up = static_cast<std::uint64_t>(extra > soft::integerBit) |
                           (static_cast<std::uint64_t>(extra == soft::integerBit) & sig);
  sig += up;
  // The carry out of all ones (never from the denormal scale), by arithmetic.
  const auto carry = static_cast<std::uint64_t>(sig == 0) & up;
  sig |= carry << 63;
  const std::int32_t e = std::max(exponent, 1) + static_cast<std::int32_t>(carry);
  softState().flags |= static_cast<std::uint16_t>(softFlag::denormal | (softFlag::inexact * inexact) |
                                                  (softFlag::underflow * (inexact & tiny)));
  // Normalised: a result of the normal range has its top bit set already.
  const bool isZero = sig == 0;
  const int leading = __builtin_clzll(sig | static_cast<std::uint64_t>(isZero)) & 63;  // a zero result shifts by none
  const std::int32_t normalised = e - leading;
  static_assert(static_cast<int>(SoftClass::denormal) == static_cast<int>(SoftClass::normal) + 1);
  const auto kind = static_cast<SoftClass>(
      soft::choose<std::uint16_t>(isZero, static_cast<std::uint16_t>(SoftClass::zero),
                                  static_cast<std::uint16_t>(static_cast<int>(SoftClass::normal) + (normalised < 1))));
  return {sig << leading, static_cast<std::int32_t>(soft::choose<std::uint32_t>(isZero, 0, static_cast<std::uint32_t>(normalised))),
          negative, kind};
}

// A product with a denormal operand: the normal arithmetic, with the denormal flag, free of branches
// on the data.
// (soft_path_bench BM_multiply/denormal:65536 over BM_multiply/operands:65536, medians of 7
// processes: 2.10 -> 1.57 against roundPack's branches, BM_multiply/mixed 1.97 -> 1.86; medians
// of 9: 1.72 -> 1.42 by the normalising shift in words and the call straight from softMultiply,
// 1.83 -> 1.40 (mixed 2.03 -> 1.89) with the rounding's shift to the denormal scale in one step.)
[[gnu::noinline]] SoftReal multiplyWithDenormal(const SoftReal& a, const SoftReal& b) {
  const u128 product = static_cast<u128>(a.significand) * b.significand;
  auto high = static_cast<std::uint64_t>(product >> 64);
  auto low = static_cast<std::uint64_t>(product);
  // Normalised by a place when the product lies below 2, in words: the 128-bit shift by a
  // variable count costs more.
  const std::uint64_t carry = high >> 63;
  const std::uint64_t shift = carry ^ 1;
  high = (high << shift) | ((low >> 63) & shift);
  low <<= shift;
  return roundProductWithDenormal(a.negative != b.negative, a.exponent + b.exponent - soft::bias + static_cast<std::int32_t>(carry),
                                  high, low);
}

// The product when an operand is a zero, an infinity or a NaN: by the table.
// (soft_path_bench BM_multiply/mixed:65536 over BM_multiply/operands:65536, medians of 9
// processes: 2.69 -> 1.72, by the chain of tests on the classes before.)
[[gnu::noinline]] SoftReal multiplySpecial(const SoftReal& a, const SoftReal& b) {
  const soft::PairCode c = productCases[soft::pairIndex(a.kind, b.kind)];
  softSignal(soft::pairFlags(c, a, b, false));
  return soft::pairResult(c, a, b, a.negative != b.negative);
}

// The quotient when an operand is not a normal number, out of line, so that the two normal
// operands' way saves fewer registers and extracts nothing it does not use.
// (soft_path_bench BM_divide with 4096 operands, medians of 5 processes: 1.62 -> 1.36 times the unit)
[[gnu::noinline]] SoftReal divideGeneral(SoftReal a, SoftReal b) {
  if (soft::isNaNLike(a) || soft::isNaNLike(b)) return soft::propagateNaN(a, b);
  soft::noteDenormals(a, b);
  const bool negative = a.negative != b.negative;
  if (a.kind == SoftClass::infinity) {
    if (b.kind == SoftClass::infinity) softSignal(softFlag::invalid);
    return soft::infinity(negative);
  }
  if (b.kind == SoftClass::infinity) return soft::zero(negative);
  if (b.kind == SoftClass::zero) {
    softSignal(a.kind == SoftClass::zero ? softFlag::invalid : softFlag::zeroDivide);
    return soft::infinity(negative);
  }
  if (a.kind == SoftClass::zero) return soft::zero(negative);
  return soft::divideFinite(a, b);
}

}  // namespace

SoftReal softAdd(SoftReal a, SoftReal b) { return addSigned(a, b, b.negative); }
SoftReal softSubtract(SoftReal a, SoftReal b) { return addSigned(a, b, !b.negative); }

SoftReal softMultiply(SoftReal a, SoftReal b) {
  if (soft::bothNormal(a, b)) [[likely]] return soft::multiplyFinite(a, b);
  if (soft::bothFinite(a, b)) return multiplyWithDenormal(a, b);
  return multiplySpecial(a, b);
}

SoftReal softDivide(SoftReal a, SoftReal b) {
  if (a.kind == SoftClass::normal && b.kind == SoftClass::normal) [[likely]] return soft::divideFinite(a, b);
  return divideGeneral(a, b);
}

namespace {

// floor(sqrt(n)) of a 128-bit integer below 2^128, bit by bit; for the start table only.
constexpr std::uint64_t slowSquareRoot(u128 n) {
  u128 root = 0;
  for (u128 bit = static_cast<u128>(1) << 126; bit != 0; bit >>= 2) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<std::uint64_t>(root);
}

// Start values for G = sqrt(A) and H = 1 / (2 sqrt(A)), A = a / 2^64 in [1/4, 1), on 768
// intervals chosen by a's top ten bits (256..1023): at the interval's middle A_m, G_m and H_m, and
// H_m's slope -2 H_m^3 (G_m's slope is H_m), so that one product each gives
//     G(A) ~ G_m + H_m (A - A_m),  H(A) ~ H_m - 2 H_m^3 (A - A_m),
// within 2^-21 and 2^-19.4 relative.
struct RootStart {
  std::uint64_t root;        // G_m * 2^63
  std::uint32_t half;        // H_m * 2^30
  std::uint32_t halfSlope;   // 2 H_m^3 * 2^30
};

constexpr std::array<RootStart, 1024> rootStarts = [] {
  std::array<RootStart, 1024> table{};
  for (std::uint64_t index = 256; index < 1024; ++index) {
    // G_m * 2^63 = sqrt(A_m 2^126) with A_m = (2 index + 1) / 2^11.
    const std::uint64_t root = slowSquareRoot(static_cast<u128>(2 * index + 1) << 115);
    const auto half = static_cast<std::uint64_t>((static_cast<u128>(1) << 92) / root);
    const auto halfSlope = static_cast<std::uint64_t>((static_cast<u128>(half) * half * half) >> 59);
    table[index] = {root, static_cast<std::uint32_t>(half), static_cast<std::uint32_t>(halfSlope)};
  }
  return table;
}();

// sqrt(n) * 2^64 for n in [2^126, 2^128), within 2^-13 units of its last bit (2^-18.3 the
// largest seen over every table cell's borders and 10^8 random operands). Five products in a
// row: the start values; G^2 and H^2; a Newton step for each (G to 2^-41, H to 2^-38); the
// estimate's exact square; a last step from its remainder n - r^2 with the refined H.
u128 squareRootEstimate(u128 n) {
  __extension__ typedef __int128 i128;
  const auto a = static_cast<std::uint64_t>(n >> 64);
  const std::size_t index = static_cast<std::size_t>(a >> 54);
  const RootStart start = rootStarts[index];
  // a - a_m in units of 2^22 (within +-2^31; the products stay below 2^62).
  const auto offset = static_cast<std::int64_t>(a >> 22) - static_cast<std::int64_t>((2 * index + 1) << 31);
  const std::uint64_t g0 = start.root + static_cast<std::uint64_t>((static_cast<std::int64_t>(2 * start.half) * offset) >> 10);
  const std::int64_t h0 = (static_cast<std::int64_t>(start.half) << 32) - ((static_cast<std::int64_t>(start.halfSlope) * offset) >> 10);
  const auto h0Bits = static_cast<std::uint64_t>(h0);  // positive: unsigned products are single multiplications
  // G <- G + H (A - G^2), in units of 2^-63; less 2^-42, so that it stays below the root and
  // below 1 (the step alone may overshoot by 2^-46 where G nears 1).
  const auto gSquared = static_cast<std::uint64_t>((static_cast<u128>(g0) * g0) >> 64);   // G^2 * 2^62
  const std::int64_t gap = static_cast<std::int64_t>(a >> 2) - static_cast<std::int64_t>(gSquared);
  const std::uint64_t g1 = g0 + static_cast<std::uint64_t>((static_cast<i128>(h0) * gap) >> 61) - (std::uint64_t{1} << 21);
  // H <- H (3 - 4 A H^2) / 2, in units of 2^-62.
  const auto hSquared = static_cast<std::uint64_t>((static_cast<u128>(h0Bits) * h0Bits) >> 64);
  const auto scaled = static_cast<std::uint64_t>((static_cast<u128>(a) * hSquared) >> 64);  // 4 A H^2 * 2^58
  const auto h1 = static_cast<std::int64_t>((static_cast<u128>(h0Bits) * ((std::uint64_t{3} << 58) - scaled)) >> 59);
  // sqrt(n) = r + (n - r^2) / (2 sqrt(n)) less (n - r^2)^2 / (8 n^1.5), within 2^-16 units;
  // |n - r^2| < 2^89, below 2^61 after the shift.
  const std::uint64_t r = g1 << 1;
  const auto rest = static_cast<std::int64_t>(static_cast<i128>(n - static_cast<u128>(r) * r) >> 28);
  return (static_cast<u128>(r) << 64) + static_cast<u128>((static_cast<i128>(rest) * h1) >> 34);
}

}  // namespace

SoftReal softSquareRoot(const SoftReal& x) {
  if (soft::isNaNLike(x)) return soft::propagateNaN(x);
  if (x.kind == SoftClass::zero) return x;
  if (x.negative) softSignal(softFlag::invalid | softFlag::squareRootMark);
  if (x.kind == SoftClass::infinity) return x;
  soft::noteDenormals(x, x);
  // x = (sig / 2^63) * 2^e; with e made even, the root is sqrt(n) / 2^63 * 2^(e / 2). The root
  // of a finite value is a normal number and never rounds up out of range (n <= (2^64 - 1) 2^64
  // is below (2^64 - 1/2)^2): the rounding needs neither roundPack's carry nor its range checks.
  const std::int32_t e = x.exponent - soft::bias;
  const bool odd = (e & 1) != 0;
  // By shifts and a mask: the exponent's parity is as good as random.
  const auto even = static_cast<std::uint64_t>(!odd);
  const std::uint64_t high = x.significand >> even;
  const std::uint64_t low = (x.significand << 63) & (std::uint64_t{0} - even);
  const u128 n = (static_cast<u128>(high) << 64) | low;
  const std::int32_t half = (e - static_cast<std::int32_t>(odd)) >> 1;  // e - odd is even
  // The estimate's fraction decides the rounding and the inexact flag unless it lies within 2^-10
  // of a whole number (an exact root is one) or of a half: only there is the remainder needed.
  // (soft_path_bench BM_squareRoot: 21.6 -> 12.1 ns with 4096 operands, 20.9 -> 12.8 ns with 65536; the unit 3.7)
  const u128 estimate = squareRootEstimate(n);
  const auto fraction = static_cast<std::uint64_t>(estimate);
  std::uint64_t root = static_cast<std::uint64_t>(estimate >> 64);
  std::uint16_t raised = softFlag::inexact;
  if (((fraction + (std::uint64_t{1} << 54)) & ~soft::integerBit) < (std::uint64_t{1} << 55)) [[unlikely]] {
    // floor(sqrt(n)) from the estimate, one below when it lay just above a whole number; then
    // the root lies above the midpoint root + 1/2 when remainder > root (never on it).
    root = static_cast<std::uint64_t>((estimate + (static_cast<u128>(1) << 54)) >> 64);
    u128 square = static_cast<u128>(root) * root;
    while (square > n) {  // at most once
      --root;
      square = static_cast<u128>(root) * root;
    }
    u128 remainder = n - square;
    while (remainder > 2 * static_cast<u128>(root)) {  // (root + 1)^2 <= n: not expected to run
      remainder -= 2 * static_cast<u128>(root) + 1;
      ++root;
    }
    raised = remainder != 0 ? softFlag::inexact : 0;
    root += static_cast<std::uint64_t>(remainder > root);
  } else {
    root += fraction >> 63;
  }
  softState().flags |= raised;
  return {root, half + soft::bias, false, SoftClass::normal};
}

}  // namespace calcmeter
