// Rounding and the four operations and the square root of the emulation path. Each operation
// unpacks nothing (its operands are unpacked already), handles the special operands first, forms
// the exact result or its exact rounding information in integers, and rounds once.
#include <array>

#include "float/soft_bits.hpp"
#include "float/soft_operations.hpp"

namespace calcmeter {

using soft::u128;

SoftReal softRoundPack(bool negative, std::int32_t exponent, u128 m) {
  std::uint16_t raised = 0;
  SoftClass kind = SoftClass::normal;
  if (exponent <= 0) {
    // Tiny before rounding: shift to the denormal scale, where the format has fewer bits.
    m = soft::shiftRightJam(m, 1 - exponent);
    exponent = 1;
    kind = SoftClass::denormal;
  }
  auto sig = static_cast<std::uint64_t>(m >> 64);
  const auto extra = static_cast<std::uint64_t>(m);
  if (extra != 0) raised |= softFlag::inexact;
  if (extra > soft::integerBit || (extra == soft::integerBit && (sig & 1) != 0)) {
    if (++sig == 0) {
      sig = soft::integerBit;
      ++exponent;
    }
  }
  if (kind == SoftClass::denormal) {
    if (raised) raised |= softFlag::underflow;
    softState().flags |= raised;
    return soft::normalise(negative, exponent, sig);
  }
  if (exponent >= soft::maxExponent) softSignal(softFlag::overflow | softFlag::inexact);
  softState().flags |= raised;
  return {sig, exponent, negative, kind};
}

namespace {

// |a| >= |b|, by exponent and significand; both finite and non-zero.
bool magnitudeAtLeast(const SoftReal& a, const SoftReal& b) {
  return a.exponent != b.exponent ? a.exponent > b.exponent : a.significand >= b.significand;
}

SoftReal addFinite(const SoftReal& a, bool bNegative, const SoftReal& bMagnitude) {
  SoftReal b = bMagnitude;
  b.negative = bNegative;
  const bool aBigger = magnitudeAtLeast(a, b);
  const SoftReal& big = aBigger ? a : b;
  const SoftReal& small = aBigger ? b : a;
  // The significands at bits 126..63, bit 127 free for the carry of a sum.
  const u128 x = static_cast<u128>(big.significand) << 63;
  const u128 y = soft::shiftRightJam(static_cast<u128>(small.significand) << 63, big.exponent - small.exponent);
  if (a.negative == b.negative) {
    const u128 sum = x + y;
    if (sum >> 127) return softRoundPack(big.negative, big.exponent + 1, sum);
    return softRoundPack(big.negative, big.exponent, sum << 1);
  }
  const u128 difference = x - y;
  if (difference == 0) return soft::zero(false);  // x - x is +0 when rounding to nearest
  const int shift = soft::leadingZeros128(difference);
  return softRoundPack(big.negative, big.exponent + 1 - shift, difference << shift);
}

SoftReal addSigned(const SoftReal& a, const SoftReal& b, bool bNegative) {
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

}  // namespace

SoftReal softAdd(const SoftReal& a, const SoftReal& b) { return addSigned(a, b, b.negative); }
SoftReal softSubtract(const SoftReal& a, const SoftReal& b) { return addSigned(a, b, !b.negative); }

SoftReal softMultiply(const SoftReal& a, const SoftReal& b) {
  if (soft::isNaNLike(a) || soft::isNaNLike(b)) return soft::propagateNaN(a, b);
  soft::noteDenormals(a, b);
  const bool negative = a.negative != b.negative;
  if (a.kind == SoftClass::infinity || b.kind == SoftClass::infinity) {
    if (a.kind == SoftClass::zero || b.kind == SoftClass::zero) softSignal(softFlag::invalid);
    return soft::infinity(negative);
  }
  if (a.kind == SoftClass::zero || b.kind == SoftClass::zero) return soft::zero(negative);
  const u128 product = static_cast<u128>(a.significand) * b.significand;
  const std::int32_t exponent = a.exponent + b.exponent - soft::bias;
  if (product >> 127) return softRoundPack(negative, exponent + 1, product);
  return softRoundPack(negative, exponent, product << 1);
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
  return softRoundPack(negative, a.exponent - b.exponent + soft::bias - (shiftLess ? 0 : 1), m);
}

namespace {

// floor(sqrt(n)) of a 64-bit integer, bit by bit; for the start table only.
constexpr std::uint64_t integerSquareRoot64(std::uint64_t n) {
  std::uint64_t root = 0;
  for (std::uint64_t bit = std::uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}

// Start values for the root of n in [2^124, 2^126) from its top eight bits (64..255): the root of
// (index + 1) * 2^118, rounded up, over 2^36. An overestimate by at most 2^-7 relative.
constexpr std::array<std::uint32_t, 256> squareRootStarts = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint64_t index = 64; index < 256; ++index) {
    const std::uint64_t n = (index + 1) << 46;
    std::uint64_t root = integerSquareRoot64(n);
    if (root * root < n) ++root;
    table[index] = static_cast<std::uint32_t>(root);
  }
  return table;
}();

// floor(sqrt(n)) for n in [2^126, 2^128), with the remainder n - root^2.
std::uint64_t integerSquareRoot128(u128 n, u128& remainder) {
  // Newton's iteration on n / 4, whose root stays below 2^63, so every quotient fits 64 bits;
  // from above it stays at or above the integer root and each step doubles the correct bits.
  const u128 quarter = n >> 2;
  const auto quarterHi = static_cast<std::uint64_t>(quarter >> 64);
  const auto quarterLo = static_cast<std::uint64_t>(quarter);
  std::uint64_t y = static_cast<std::uint64_t>(squareRootStarts[static_cast<std::size_t>(quarter >> 118)]) << 36;
  for (int step = 0; step < 3; ++step) {
    std::uint64_t unused = 0;
    const std::uint64_t q = soft::divide128By64(quarterHi, quarterLo, y, unused);
    y = static_cast<std::uint64_t>((static_cast<u128>(y) + q) >> 1);
  }
  // Within a few units now; settle the root of n exactly.
  std::uint64_t root = y << 1;
  while (static_cast<u128>(root) * root > n) --root;
  while (root != ~std::uint64_t{0} && static_cast<u128>(root + 1) * (root + 1) <= n) ++root;
  remainder = n - static_cast<u128>(root) * root;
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
  // it never lies on it.
  const int beyondHalf = remainder > root ? 1 : -1;
  const u128 m = (static_cast<u128>(root) << 64) | soft::roundingBits(remainder != 0, beyondHalf);
  const std::int32_t half = (odd ? e - 1 : e) / 2;
  return softRoundPack(false, half + soft::bias, m);
}

}  // namespace calcmeter
