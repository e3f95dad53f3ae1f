#pragma once
// The emulation's loads from and stores to the IEEE single and double formats, inline, so that a
// load or a store in the 10-byte form is a few instructions without a call. The normal case comes
// first, with one test: a normal number to load, a value in the narrower format's normal range to
// store. The other cases follow with branches of their own, which tell the branch predictors the
// class before the unpacking's or the packing's own tests of it (soft_real.hpp). Integer
// arithmetic only, as in every soft_* file.
// (soft_packed_bench over the unit, medians of 7 processes, 4096 operands: loadSingle 1.89 -> 0.92,
// storeSingle 6.71 -> 1.77; mixed operands: loadSingle 6.38 -> 5.28, storeSingle 10.32 -> 6.71.
// The other encodings of a load chosen by masks measured 5.57 against 4.13 with mixed operands,
// the stores' other cases out of line 7.32 against 6.04. soft_path_bench BM_kernel, which loads
// and stores on every step: 2.70 -> 2.36, medians of 9.)
#include <algorithm>
#include <cstdint>

#include "float/soft_bits.hpp"
#include "float/soft_real.hpp"
#include "float/soft_state.hpp"

namespace calcmeter {
namespace soft {

// An IEEE format: `fractionBits` below an exponent field of `exponentBits`, the sign above.
template <class Bits, int fractionBits, int exponentBits>
struct IeeeFormat {
  static constexpr int precision = fractionBits + 1;
  static constexpr std::uint32_t maxField = (1U << exponentBits) - 1;
  static constexpr std::int32_t bias = (1 << (exponentBits - 1)) - 1;
  static constexpr Bits fractionMask = (Bits{1} << fractionBits) - 1;

  static std::uint32_t field(Bits bits) { return static_cast<std::uint32_t>(bits >> fractionBits) & maxField; }

  // A normal number's bits (field 1 to maxField - 1) unpacked: exact, nothing to signal.
  static SoftReal loadNormal(Bits bits, std::uint32_t f) {
    const std::uint64_t fraction = static_cast<std::uint64_t>(bits & fractionMask) << (63 - fractionBits);
    return {integerBit | fraction, static_cast<std::int32_t>(f) - bias + soft::bias, (bits >> (fractionBits + exponentBits)) != 0,
            SoftClass::normal};
  }

  // Field 0 or maxField: a zero, a denormal (a normal number of the extended format, flagged as a
  // denormal operand), an infinity or a NaN (a signalling one is an invalid operation, as on the
  // unit).
  static SoftReal loadOther(Bits bits, std::uint32_t f) {
    const bool negative = (bits >> (fractionBits + exponentBits)) != 0;
    const std::uint64_t fraction = static_cast<std::uint64_t>(bits & fractionMask);
    if (f == maxField) {
      if (fraction == 0) return soft::infinity(negative);
      const std::uint64_t sig = integerBit | (fraction << (63 - fractionBits));
      if ((sig & quietBit) == 0) softSignal(softFlag::invalid);
      return {sig, maxExponent, negative, SoftClass::nan};
    }
    if (fraction == 0) return soft::zero(negative);
    softState().flags |= softFlag::denormal;
    // fraction * 2^(1 - bias - fractionBits), exactly
    return normalise(negative, 1 - bias - fractionBits + soft::bias + 63, fraction);
  }

  // Whether a normal x lies in the format's normal range before rounding: 2^(1 - bias) to below
  // 2^(bias + 1). Rounding may still carry it to the overflow.
  static bool inNormalRange(const SoftReal& x) {
    return x.kind == SoftClass::normal &&
           static_cast<std::uint32_t>(x.exponent - soft::bias + bias - 1) < static_cast<std::uint32_t>(2 * bias);
  }

  // Such an x rounded to nearest, ties to even, without the sign; sets inexact, traps the overflow.
  // The significand carries its integer bit into the exponent field, so that a rounding carry
  // moves the exponent up, as the format intends.
  static Bits storeNormal(const SoftReal& x) {
    constexpr int shift = 64 - precision;
    constexpr std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t kept = x.significand >> shift;
    const std::uint64_t rest = x.significand & ((std::uint64_t{1} << shift) - 1);
    // In integer operations, not in conditions: whether it rounds up is as good as random.
    const std::uint64_t up = static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & kept);
    softState().flags |= static_cast<std::uint16_t>(rest != 0 ? softFlag::inexact : 0);
    const std::uint64_t bits = (static_cast<std::uint64_t>(x.exponent - soft::bias + bias - 1) << (precision - 1)) + kept + up;
    if ((bits >> (precision - 1)) >= maxField) [[unlikely]] softSignal(softFlag::overflow | softFlag::inexact);
    return static_cast<Bits>(bits);
  }
  static Bits signOf(const SoftReal& x) { return static_cast<Bits>(x.negative) << (fractionBits + exponentBits); }

  // Every other value: a zero, an infinity, a NaN (quiet, with the top of its payload; a
  // signalling NaN or an unsupported encoding is an invalid operation), and a finite value above
  // the normal range, the overflow, which traps (`store` takes the values in and below it first).
  static Bits storeOther(const SoftReal& x) {
    constexpr Bits infinity = static_cast<Bits>(maxField) << fractionBits;
    constexpr Bits quietNaN = infinity | (Bits{1} << (fractionBits - 1));
    switch (x.kind) {
      case SoftClass::zero: return signOf(x);
      case SoftClass::infinity: return signOf(x) | infinity;
      case SoftClass::nan:
      case SoftClass::unsupported:
        if (x.kind == SoftClass::unsupported || isSignalling(x)) softSignal(softFlag::invalid);
        return signOf(x) | quietNaN | static_cast<Bits>((x.significand & ~integerBit) >> (63 - fractionBits));
      default:
        softSignal(softFlag::overflow | softFlag::inexact);
        return signOf(x) | infinity;
    }
  }

  // Whether a finite non-zero x lies below the format's normal range: a denormal of the format
  // or smaller.
  static bool belowNormalRange(const SoftReal& x) {
    return isNonZeroFinite(x) && x.exponent - soft::bias < 1 - bias;
  }

  // Such an x rounded to nearest, ties to even, at the format's denormal scale, without the sign;
  // sets inexact and underflow. In integer operations, not in conditions: where the rounding goes
  // is as good as random. The significand shifts right by 64 - precision + (1 - bias - e) places,
  // at most 65: the remainder of a larger shift is below half and not zero, as that of 65 is. A
  // rounding that reaches the smallest normal number carries into the exponent field, as the
  // format intends. Tested after the normal range, before the other cases' switch.
  // (soft_packed_bench's stores over the unit, values in the denormal range, medians of 7
  // processes: storeSingle 5.36 -> 2.53, storeDouble 4.99 -> 2.85, against the general rounding
  // after the switch; the normal and mixed regimes within noise.)
  static Bits storeTiny(const SoftReal& x) {
    const std::int32_t e = x.exponent - soft::bias;  // x = (sig / 2^63) * 2^e
    const int shift = std::min(64 - precision + (1 - bias - e), 65);
    const u128 scaled = (static_cast<u128>(x.significand) << 64) >> shift;
    const auto kept = static_cast<std::uint64_t>(scaled >> 64);
    const auto rest = static_cast<std::uint64_t>(scaled);  // the bits below, from the top down
    const std::uint64_t up = static_cast<std::uint64_t>(rest > integerBit) | (static_cast<std::uint64_t>(rest == integerBit) & kept);
    softState().flags |= static_cast<std::uint16_t>((softFlag::inexact | softFlag::underflow) * (rest != 0));
    return static_cast<Bits>(kept + up);
  }

  // Any value stored to the format: the normal range first, with one test, then the values below
  // it, then the other cases.
  static Bits store(const SoftReal& x) {
    if (inNormalRange(x)) [[likely]] return signOf(x) | storeNormal(x);
    if (belowNormalRange(x)) return signOf(x) | storeTiny(x);
    return storeOther(x);
  }
};

using SingleFormat = IeeeFormat<std::uint32_t, 23, 8>;
using DoubleFormat = IeeeFormat<std::uint64_t, 52, 11>;

}  // namespace soft

inline SoftReal softLoadSingle(std::uint32_t bits) {
  using F = soft::SingleFormat;
  const std::uint32_t field = F::field(bits);
  if (field - 1 < F::maxField - 1) [[likely]] return F::loadNormal(bits, field);
  return F::loadOther(bits, field);
}

inline SoftReal softLoadDouble(std::uint64_t bits) {
  using F = soft::DoubleFormat;
  const std::uint32_t field = F::field(bits);
  if (field - 1 < F::maxField - 1) [[likely]] return F::loadNormal(bits, field);
  return F::loadOther(bits, field);
}

inline std::uint32_t softStoreSingle(const SoftReal& x) { return soft::SingleFormat::store(x); }
inline std::uint64_t softStoreDouble(const SoftReal& x) { return soft::DoubleFormat::store(x); }

}  // namespace calcmeter
