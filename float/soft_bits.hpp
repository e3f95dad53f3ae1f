#pragma once
// Bit primitives of the emulation path: 128-bit shifts that keep a sticky bit, the 128-by-64
// division, NaN propagation. Small inline functions shared by the soft_*.cpp files only.
#include <bit>
#include <cstdint>

#include "float/soft_real.hpp"
#include "float/soft_state.hpp"
#include "float/x87_status.hpp"

namespace calcmeter::soft {

// Chooses by masks, which the compiler keeps free of branches.
template <class T>
inline T choose(bool first, T a, T b) {
  const T mask = static_cast<T>(T{0} - static_cast<T>(first));
  return (a & mask) | (b & ~mask);
}

inline int leadingZeros128(u128 x) {
  const auto hi = static_cast<std::uint64_t>(x >> 64);
  return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(static_cast<std::uint64_t>(x));
}

// x >> n with every bit shifted out folded into bit 0 ("jamming"), so that a later rounding still
// sees that something was lost. Any n >= 0.
inline u128 shiftRightJam(u128 x, int n) {
  if (n == 0) return x;
  if (n >= 128) return x != 0 ? 1 : 0;
  return (x >> n) | ((x << (128 - n)) != 0 ? 1 : 0);
}

// (hi * 2^64 + lo) / d and the remainder; requires hi < d, so that the quotient fits 64 bits.
inline std::uint64_t divide128By64(std::uint64_t hi, std::uint64_t lo, std::uint64_t d, std::uint64_t& remainder) {
#if defined(__x86_64__)
  std::uint64_t quotient;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  return quotient;
#else
  const u128 n = (static_cast<u128>(hi) << 64) | lo;
  remainder = static_cast<std::uint64_t>(n % d);
  return static_cast<std::uint64_t>(n / d);
#endif
}

// The 64 bits below the rounding position of a quotient or root, from its remainder: only
// "zero", "below half", "half" and "above half" matter, also after a later shift for gradual
// underflow. `beyondHalf` < 0, 0, > 0 tells where the remainder lies against half the divisor.
inline std::uint64_t roundingBits(bool inexact, int beyondHalf) {
  if (!inexact) return 0;
  if (beyondHalf == 0) return integerBit;
  return beyondHalf < 0 ? integerBit >> 1 : integerBit | (integerBit >> 1);
}

inline bool isSignalling(const SoftReal& x) { return x.kind == SoftClass::nan && (x.significand & quietBit) == 0; }

// The result of an operation with a NaN operand: a signalling NaN or an unsupported encoding is
// an invalid operation (trapped); a quiet NaN passes on, the larger significand when both are.
inline SoftReal propagateNaN(const SoftReal& a, const SoftReal& b) {
  if (isSignalling(a) || isSignalling(b) || a.kind == SoftClass::unsupported || b.kind == SoftClass::unsupported) {
    softSignal(softFlag::invalid);
  }
  if (a.kind != SoftClass::nan) return b;
  if (b.kind != SoftClass::nan) return a;
  if (a.significand != b.significand) return a.significand > b.significand ? a : b;
  return a.negative ? b : a;
}

inline SoftReal propagateNaN(const SoftReal& a) { return propagateNaN(a, a); }

// The flag for denormal operands, which never traps but is part of the status the unit keeps.
inline void noteDenormals(const SoftReal& a, const SoftReal& b) {
  if (a.kind == SoftClass::denormal || b.kind == SoftClass::denormal) softState().flags |= softFlag::denormal;
}

// A normalised finite value from an exact integer magnitude and the exponent its bit 63 stands
// for: value = magnitude * 2^(exponent - 16383 - 63).
inline SoftReal normalise(bool negative, std::int32_t exponent, std::uint64_t magnitude) {
  if (magnitude == 0) return zero(negative);
  const int shift = std::countl_zero(magnitude);
  const std::int32_t e = exponent - shift;
  return {magnitude << shift, e, negative, e >= 1 ? SoftClass::normal : SoftClass::denormal};
}

// FXAM's condition bits: the class, and C1 for the sign.
inline std::uint16_t examine(const SoftReal& x) {
  std::uint16_t c = 0;
  switch (x.kind) {
    case SoftClass::unsupported: c = x87::classUnsupported; break;
    case SoftClass::nan: c = x87::classNaN; break;
    case SoftClass::normal: c = x87::classNormal; break;
    case SoftClass::infinity: c = x87::classInfinity; break;
    case SoftClass::zero: c = x87::classZero; break;
    case SoftClass::denormal: c = x87::classDenormal; break;
  }
  return static_cast<std::uint16_t>(c | (x.negative ? x87::signBit : 0));
}

}  // namespace calcmeter::soft
