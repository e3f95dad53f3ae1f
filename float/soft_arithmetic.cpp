// Rounding and the four operations and the square root of the emulation path. Each operation
// unpacks nothing (its operands are unpacked already), handles the special operands first, forms
// the exact result or its exact rounding information in integers, and rounds once.
#include <array>
#include <cstdlib>
#include <optional>

#include "float/soft_bits.hpp"
#include "float/soft_operations.hpp"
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

// Chooses by masks, which the compiler keeps free of branches.
template <class T>
inline T choose(bool first, T a, T b) {
  const T mask = static_cast<T>(T{0} - static_cast<T>(first));
  return (a & mask) | (b & ~mask);
}

// The sum of two normal numbers whose exponents differ by less than 64, the common case. The
// smaller significand, at bits 126..63 and shifted right by the difference, loses no bit, so the
// sum or difference is exact in 128 bits and needs no sticky bit. Signs, order and rounding all
// are chosen without branches: on mixed data each would guess wrong half the time.
inline SoftReal addNormalsNear(const SoftReal& a, bool bNegative, const SoftReal& b) {
  const bool aBigger = magnitudeKey(a) >= magnitudeKey(b);
  const std::uint64_t bigSignificand = choose(aBigger, a.significand, b.significand);
  const std::uint64_t smallSignificand = choose(aBigger, b.significand, a.significand);
  const auto bigExponent = static_cast<std::int32_t>(
      choose<std::uint32_t>(aBigger, static_cast<std::uint32_t>(a.exponent), static_cast<std::uint32_t>(b.exponent)));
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

SoftReal addSigned(const SoftReal& a, const SoftReal& b, bool bNegative) {
  // Two normal operands, the common case, go straight to the sum.
  if (a.kind == SoftClass::normal && b.kind == SoftClass::normal) [[likely]] {
    if (a.exponent - b.exponent < 64 && b.exponent - a.exponent < 64) [[likely]] return addNormalsNear(a, bNegative, b);
    return addFinite(a, bNegative, b);
  }
  if (soft::isNaNLike(a) || soft::isNaNLike(b)) return soft::propagateNaN(a, b);
  soft::noteDenormals(a, b);
  if (a.kind == SoftClass::infinity) {
    if (b.kind == SoftClass::infinity && a.negative != bNegative) softSignal(softFlag::invalid);
    return a;
  }
  if (b.kind == SoftClass::infinity) return soft::infinity(bNegative);
  if (b.kind == SoftClass::zero) {
    if (a.kind == SoftClass::zero) return soft::zero(a.negative && bNegative);
    return a;
  }
  if (a.kind == SoftClass::zero) {
    SoftReal r = b;
    r.negative = bNegative;
    return r;
  }
  return addFinite(a, bNegative, b);
}

// The product when an operand is not a normal number: a value for the special operands, nothing
// for denormals, which multiply as any finite value.
std::optional<SoftReal> multiplySpecial(const SoftReal& a, const SoftReal& b) {
  if (soft::isNaNLike(a) || soft::isNaNLike(b)) return soft::propagateNaN(a, b);
  soft::noteDenormals(a, b);
  const bool negative = a.negative != b.negative;
  if (a.kind == SoftClass::infinity || b.kind == SoftClass::infinity) {
    if (a.kind == SoftClass::zero || b.kind == SoftClass::zero) softSignal(softFlag::invalid);
    return soft::infinity(negative);
  }
  if (a.kind == SoftClass::zero || b.kind == SoftClass::zero) return soft::zero(negative);
  return std::nullopt;
}

}  // namespace

SoftReal softAdd(const SoftReal& a, const SoftReal& b) { return addSigned(a, b, b.negative); }
SoftReal softSubtract(const SoftReal& a, const SoftReal& b) { return addSigned(a, b, !b.negative); }

SoftReal softMultiply(const SoftReal& a, const SoftReal& b) {
  const bool negative = a.negative != b.negative;
  if (a.kind != SoftClass::normal || b.kind != SoftClass::normal) {
    if (const auto special = multiplySpecial(a, b)) return *special;
  }
  const u128 product = static_cast<u128>(a.significand) * b.significand;
  const std::int32_t exponent = a.exponent + b.exponent - soft::bias;
  if (product >> 127) return soft::roundPack(negative, exponent + 1, product);
  return soft::roundPack(negative, exponent, product << 1);
}

SoftReal softDivide(const SoftReal& a, const SoftReal& b) {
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
  // A 64-bit quotient with its top bit set: the dividend at 2^64 or at 2^63 times its significand.
  const bool shiftLess = a.significand >= b.significand;
  const std::uint64_t hi = shiftLess ? a.significand >> 1 : a.significand;
  const std::uint64_t lo = shiftLess ? a.significand << 63 : 0;
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = soft::divide128By64(hi, lo, b.significand, remainder);
  const std::uint64_t rest = b.significand - remainder;  // the remainder against half the divisor
  const int beyondHalf = remainder > rest ? 1 : (remainder == rest ? 0 : -1);
  const u128 m = (static_cast<u128>(quotient) << 64) | soft::roundingBits(remainder != 0, beyondHalf);
  return soft::roundPack(negative, a.exponent - b.exponent + soft::bias - (shiftLess ? 0 : 1), m);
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

// Start values for Y = 1 / sqrt(A), A = a / 2^64 in [1/4, 1), on 768 intervals chosen by a's top
// ten bits (256..1023): the value at the interval's middle A_m and the slope there, so that
//     Y(A) ~ Y_m - (Y_m^3 / 2) (A - A_m),
// within 2^-19 relative: as good as a table value with one Newton step after it, for one product.
struct ReciprocalRootStart {
  std::uint64_t value;  // Y_m * 2^62 (Y_m <= 2)
  std::uint64_t slope;  // Y_m^3 / 2 * 2^30
};

constexpr std::array<ReciprocalRootStart, 1024> reciprocalRootStarts = [] {
  std::array<ReciprocalRootStart, 1024> table{};
  for (std::uint64_t index = 256; index < 1024; ++index) {
    // Y_m * 2^62 = sqrt(2^124 / A_m) with A_m = (2 index + 1) / 2^11.
    const std::uint64_t value = slowSquareRoot((((static_cast<u128>(1) << 127) / (2 * index + 1)) << 8));
    const u128 y31 = value >> 31;                       // Y_m * 2^31
    const auto slope = static_cast<std::uint64_t>((y31 * y31 * y31) >> 64);  // Y_m^3 * 2^29
    table[index] = {value, slope};
  }
  return table;
}();

// floor(sqrt(n)) for n in [2^126, 2^128), with the remainder n - root^2. Multiplications only:
// Newton's iteration for Y = 1 / sqrt(A) (no division), the root A Y with one correction step
// from its remainder, and a final settling by exact squares.
std::uint64_t integerSquareRoot128(u128 n, u128& remainder) {
  __extension__ typedef __int128 i128;
  const auto a = static_cast<std::uint64_t>(n >> 64);
  // y = Y * 2^62, from the start table: Y_m - slope * (A - A_m), with a - a_m taken in units of
  // 2^22 (within +-2^31; the product stays below 2^63).
  const std::size_t index = static_cast<std::size_t>(a >> 54);
  const ReciprocalRootStart start = reciprocalRootStarts[index];
  const auto offset = static_cast<std::int64_t>(a >> 22) - static_cast<std::int64_t>((2 * index + 1) << 31);
  std::uint64_t y = start.value - static_cast<std::uint64_t>((static_cast<std::int64_t>(start.slope) * offset) >> 10);
  // One step Y <- Y (3 - A Y^2) / 2 doubles the correct bits: 19, 38. The root estimate A Y is
  // formed from the same factor, (A Y_0) (3 - A Y_0^2) / 2, with A Y_0 taken beside Y_0^2: one
  // multiplication fewer in a row.
  const auto ySquared = static_cast<std::uint64_t>((static_cast<u128>(y) * y) >> 64);  // Y^2 * 2^60
  const auto s = static_cast<std::uint64_t>((static_cast<u128>(a) * y) >> 64);         // A Y * 2^62
  const auto t = static_cast<std::uint64_t>((static_cast<u128>(a) * ySquared) >> 64);  // A Y^2 * 2^60
  const std::uint64_t e = (std::uint64_t{3} << 60) - t;                                 // (3 - A Y^2) * 2^60
  y = static_cast<std::uint64_t>((static_cast<u128>(y) * e) >> 61);
  // sqrt(n) = sqrt(A) 2^64 = A Y 2^64, within about 2^27 units; then r += (n - r^2) / (2 r), with
  // 1 / (2 r) = Y / 2^65, leaves it within a unit.
  u128 estimate = (static_cast<u128>(s) * e) >> 59;
  if (estimate > ~std::uint64_t{0}) estimate = ~std::uint64_t{0};
  std::uint64_t root = static_cast<std::uint64_t>(estimate);
  // The sign of the difference is as good as random: it is applied by a mask, not a branch.
  const auto difference = static_cast<i128>(n - static_cast<u128>(root) * root);
  const auto sign = static_cast<u128>(difference >> 127);  // all ones when negative
  const u128 magnitude = (static_cast<u128>(difference) ^ sign) - sign;
  const auto step = static_cast<std::uint64_t>(((magnitude >> 40) * y) >> 87);
  const auto stepSign = static_cast<std::uint64_t>(sign);
  // The truncations leave the corrected root at most one above the integer root, most often
  // exactly one; from one below it, a single step up from the remainder settles it. That step
  // is taken by masks; the loops stay as the guarantee and are not expected to run.
  root = root + ((step ^ stepSign) - stepSign) - 1;
  u128 square = static_cast<u128>(root) * root;
  while (square > n) [[unlikely]] {
    --root;
    square = static_cast<u128>(root) * root;
  }
  u128 rest = n - square;
  // All ones when rest > 2 root, from the sign of the difference (both are far below 2^127): a
  // comparison here would be compiled into a branch.
  const auto stepUp = static_cast<u128>(static_cast<i128>(2 * static_cast<u128>(root) - rest) >> 127);
  rest -= (2 * static_cast<u128>(root) + 1) & stepUp;
  root += static_cast<std::uint64_t>(stepUp) & 1;
  while (rest > 2 * static_cast<u128>(root)) [[unlikely]] {  // (root + 1)^2 = root^2 + 2 root + 1 <= n
    rest -= 2 * static_cast<u128>(root) + 1;
    ++root;
  }
  remainder = rest;
  return root;
}

}  // namespace

SoftReal softSquareRoot(const SoftReal& x) {
  if (soft::isNaNLike(x)) return soft::propagateNaN(x);
  if (x.kind == SoftClass::zero) return x;
  if (x.negative) softSignal(softFlag::invalid | softFlag::squareRootMark);
  if (x.kind == SoftClass::infinity) return x;
  soft::noteDenormals(x, x);
  // x = (sig / 2^63) * 2^e; with e made even, the root is sqrt(n) / 2^63 * 2^(e / 2).
  const std::int32_t e = x.exponent - soft::bias;
  const bool odd = (e & 1) != 0;
  const u128 n = static_cast<u128>(x.significand) << (odd ? 64 : 63);
  u128 remainder = 0;
  const std::uint64_t root = integerSquareRoot128(n, remainder);
  // (root + 1/2)^2 = root^2 + root + 1/4, so the root lies above the midpoint when remainder > root;
  // it never lies on it. Rounding up never carries out (n <= (2^64 - 1) 2^64 is below
  // (2^64 - 1/2)^2), and the root of any finite value is a normal number: the rounding needs
  // neither roundPack's carry nor its range checks.
  softState().flags |= static_cast<std::uint16_t>(remainder != 0 ? softFlag::inexact : 0);
  const std::uint64_t significand = root + static_cast<std::uint64_t>(remainder > root);
  const std::int32_t half = (e - static_cast<std::int32_t>(odd)) >> 1;  // e - odd is even
  return {significand, half + soft::bias, false, SoftClass::normal};
}

}  // namespace calcmeter
