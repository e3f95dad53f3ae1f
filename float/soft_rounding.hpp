#pragma once
// Rounding: the one rounding of every operation's result to the format, and the rounding of an
// integer significand at a bit position, in any direction, which the stores to narrower formats
// and to integers, and FRNDINT, share.
#include <bit>
#include <cstdint>

#include "float/soft_bits.hpp"
#include "float/soft_state.hpp"

namespace calcmeter::soft {

// 1 when a 64-bit significand with the 64 bits `extra` below it rounds up to nearest, ties to
// even; in integer operations, not in conditions, so that the compiler emits no branch for them.
inline std::uint64_t roundsUp(std::uint64_t sig, std::uint64_t extra) {
  return static_cast<std::uint64_t>(extra > integerBit) | (static_cast<std::uint64_t>(extra == integerBit) & sig);
}

// The rounding of softRoundPack (soft_operations.hpp), inline for the operations that call it on
// every result: value = m * 2^(exponent - 16383 - 127), m with its top bit set.
inline __attribute__((always_inline)) SoftReal roundPack(bool negative, std::int32_t exponent, u128 m) {
  std::uint16_t raised = 0;
  SoftClass kind = SoftClass::normal;
  if (exponent <= 0) {
    // Tiny before rounding: shift to the denormal scale, where the format has fewer bits.
    m = shiftRightJam(m, 1 - exponent);
    exponent = 1;
    kind = SoftClass::denormal;
  }
  auto sig = static_cast<std::uint64_t>(m >> 64);
  const auto extra = static_cast<std::uint64_t>(m);
  // Without branches on the data: whether the result is inexact and whether it rounds up are as
  // good as random.
  raised = static_cast<std::uint16_t>(raised | (extra != 0 ? softFlag::inexact : 0));
  const std::uint64_t up = roundsUp(sig, extra);
  sig += up;
  if (sig == 0 && up != 0) [[unlikely]] {  // the carry out of all ones
    sig = integerBit;
    ++exponent;
  }
  if (kind == SoftClass::denormal) {
    if (raised) raised |= softFlag::underflow;
    softState().flags |= raised;
    return normalise(negative, exponent, sig);
  }
  if (exponent >= maxExponent) softSignal(softFlag::overflow | softFlag::inexact);
  softState().flags |= raised;
  return {sig, exponent, negative, kind};
}

// The magnitude sig / 2^shift rounded to a whole number in the given direction (negative tells
// the sign of the value, for the directed roundings); adds the inexact flag to `raised`.
// Any shift >= 1. For shift 0 the significand is whole already.
inline std::uint64_t roundMagnitude(std::uint64_t sig, int shift, SoftRounding rounding, bool negative,
                                    std::uint16_t& raised) {
  if (shift <= 0) return sig;
  std::uint64_t kept = 0;
  bool aboveHalf = false;
  bool atHalf = false;
  bool lost = sig != 0;
  if (shift < 64) {
    kept = sig >> shift;
    const std::uint64_t rest = sig & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    lost = rest != 0;
    aboveHalf = rest > half;
    atHalf = rest == half;
  } else if (shift == 64) {
    aboveHalf = sig > (std::uint64_t{1} << 63);
    atHalf = sig == (std::uint64_t{1} << 63);
  }
  if (!lost) return kept;
  raised |= softFlag::inexact;
  bool up = false;
  switch (rounding) {
    case SoftRounding::nearest: up = aboveHalf || (atHalf && (kept & 1) != 0); break;
    case SoftRounding::down: up = negative; break;
    case SoftRounding::up: up = !negative; break;
    case SoftRounding::towardZero: break;
  }
  return kept + (up ? 1 : 0);
}

}  // namespace calcmeter::soft
