#pragma once
// Rounding: the one rounding of every operation's result to the format, and the rounding of an
// integer significand at a bit position, in any direction, which the stores to narrower formats
// and to integers, and FRNDINT, share.
#include <bit>
#include <cstdint>

#include "float/soft_bits.hpp"
#include "float/soft_state.hpp"

namespace calcmeter::soft {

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
  // In integer operations, not in conditions, so that the compiler emits no branch for them.
  const std::uint64_t up = static_cast<std::uint64_t>(extra > integerBit) |
                           (static_cast<std::uint64_t>(extra == integerBit) & sig);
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

// roundPack's result and flags without branches on the result's range, for the operations whose
// operands are denormals beside normal numbers: whether such a result is tiny, and whether it
// rounds to zero, is as good as random there, where for normal operands it almost never is.
inline SoftReal roundPackAnyRange(bool negative, std::int32_t exponent, u128 m) {
  const bool tiny = exponent <= 0;
  const auto high = static_cast<std::uint64_t>(m >> 64);
  const auto low = static_cast<std::uint64_t>(m);
  // Tiny before rounding: shifted to the denormal scale, where the format has fewer bits, by
  // `places` in 1..64 (in words: the 128-bit shift costs more). Below the significand only the
  // comparison with half and whether anything is left count, so the low word is one sticky bit;
  // beyond 64 places the value lies below half the smallest denormal, and only that it is inexact
  // is left.
  const auto under = static_cast<std::uint32_t>(1 - exponent);  // when tiny
  const std::uint32_t places = choose<std::uint32_t>(tiny & (under < 64), under, 64);
  const bool beyond = tiny & (under > 64);
  const std::uint64_t tinyExtra = choose<std::uint64_t>(beyond, 1, (high << (64 - places)) | static_cast<std::uint64_t>(low != 0));
  auto sig = choose<std::uint64_t>(tiny, (high >> 1) >> (places - 1), high);
  const auto extra = choose<std::uint64_t>(tiny, tinyExtra, low);
  exponent = static_cast<std::int32_t>(choose<std::uint32_t>(tiny, 1, static_cast<std::uint32_t>(exponent)));
  const bool inexact = extra != 0;
  const std::uint64_t up = static_cast<std::uint64_t>(extra > integerBit) |
                           (static_cast<std::uint64_t>(extra == integerBit) & sig);
  sig += up;
  // The carry out of all ones (never from the denormal scale), by arithmetic: a test of `up`
  // first would guess wrong half the time.
  const auto carry = static_cast<std::uint64_t>(sig == 0) & up;
  sig |= carry << 63;
  exponent += static_cast<std::int32_t>(carry);
  const auto raised = static_cast<std::uint16_t>((softFlag::inexact * inexact) | (softFlag::underflow * (inexact & tiny)));
  if (exponent >= maxExponent) [[unlikely]] softSignal(softFlag::overflow | softFlag::inexact);
  softState().flags |= raised;
  // Normalised: a result of the normal range has its top bit set already.
  const bool isZero = sig == 0;
  const int leading = __builtin_clzll(sig | static_cast<std::uint64_t>(isZero)) & 63;  // a zero result shifts by none
  const std::int32_t e = exponent - leading;
  static_assert(static_cast<int>(SoftClass::denormal) == static_cast<int>(SoftClass::normal) + 1);
  const auto kind = static_cast<SoftClass>(
      choose<std::uint16_t>(isZero, static_cast<std::uint16_t>(SoftClass::zero),
                            static_cast<std::uint16_t>(static_cast<int>(SoftClass::normal) + (e < 1))));
  return {sig << leading, static_cast<std::int32_t>(choose<std::uint32_t>(isZero, 0, static_cast<std::uint32_t>(e))), negative, kind};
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
