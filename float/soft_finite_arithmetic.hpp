#pragma once
// The product and the quotient of two finite non-zero numbers, the core of the multiply and the
// divide: inline, so that the step lists of the logarithm and the power (soft_power.cpp) compute
// them without a call, and so that both share one form with softMultiply and softDivide.
#include <cstdint>

#include "float/soft_bits.hpp"
#include "float/soft_real.hpp"
#include "float/soft_rounding.hpp"

namespace calcmeter::soft {

// a * b for finite non-zero a and b (normalised significands), rounded once.
inline SoftReal multiplyFinite(const SoftReal& a, const SoftReal& b) {
  const bool negative = a.negative != b.negative;
  const u128 product = static_cast<u128>(a.significand) * b.significand;
  const std::int32_t exponent = a.exponent + b.exponent - bias;
  if (product >> 127) return roundPack(negative, exponent + 1, product);
  return roundPack(negative, exponent, product << 1);
}

// The product of two normalised significands, normalised by a place by arithmetic when it lies
// below 2: high:low with its top bit set, and the exponent of that bit. In words, as the 128-bit
// shift by a variable count costs more.
struct NormalisedProduct {
  std::uint64_t high;
  std::uint64_t low;
  std::int32_t exponent;
};
inline NormalisedProduct normalisedProduct(const SoftReal& a, const SoftReal& b) {
  const u128 product = static_cast<u128>(a.significand) * b.significand;
  auto high = static_cast<std::uint64_t>(product >> 64);
  auto low = static_cast<std::uint64_t>(product);
  const std::uint64_t shift = (high >> 63) ^ 1;  // 1 when the product lies below 2
  high = (high << shift) | ((low >> 63) & shift);
  low <<= shift;
  return {high, low, a.exponent + b.exponent - bias + 1 - static_cast<std::int32_t>(shift)};
}

// a / b for finite non-zero a and b (normalised significands), rounded once.
inline SoftReal divideFinite(const SoftReal& a, const SoftReal& b) {
  const bool negative = a.negative != b.negative;
  // A 64-bit quotient with its top bit set: the dividend at 2^64 or at 2^63 times its significand.
  const bool shiftLess = a.significand >= b.significand;
  const std::uint64_t hi = shiftLess ? a.significand >> 1 : a.significand;
  const std::uint64_t lo = shiftLess ? a.significand << 63 : 0;
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = divide128By64(hi, lo, b.significand, remainder);
  // The remainder against half the divisor. It is never exactly half: twice the dividend, a times
  // 2^64 or 2^65, would then be the odd number 2q + 1 times b, and b holds at most 2^63.
  const std::uint64_t rest = b.significand - remainder;
  const int beyondHalf = remainder > rest ? 1 : -1;
  const u128 m = (static_cast<u128>(quotient) << 64) | roundingBits(remainder != 0, beyondHalf);
  return roundPack(negative, a.exponent - b.exponent + bias - (shiftLess ? 0 : 1), m);
}

}  // namespace calcmeter::soft
