#pragma once
// Rounding an integer significand at a bit position, in any direction: the stores to narrower
// formats and to integers, and FRNDINT, share it.
#include <cstdint>

#include "float/soft_state.hpp"

namespace calcmeter::soft {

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
