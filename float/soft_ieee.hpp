#pragma once
// The emulation's loads from and stores to the IEEE single and double formats, inline, so that a
// load or a store in the 10-byte form is a few instructions without a call. A load takes a normal
// number first, with one test, and every other encoding by masks; a store rounds a value in the
// narrower format's normal range here, and leaves every other case to the general forms in
// soft_conversions.cpp. Integer arithmetic only, as in every soft_* file.
#include <bit>
#include <cstdint>

#include "float/soft_real.hpp"
#include "float/soft_state.hpp"

namespace calcmeter {

// Every case, rounded to nearest; the overflow traps.
std::uint32_t softStoreSingleGeneral(const SoftReal& x);
std::uint64_t softStoreDoubleGeneral(const SoftReal& x);

namespace soft {

// All ones when `condition`: a choice by masks, which the compiler keeps free of branches.
constexpr std::uint64_t maskOf(bool condition) { return std::uint64_t{0} - std::uint64_t{condition}; }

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
  // denormal operand), an infinity or a NaN (a signalling one is an invalid operation). Chosen by
  // masks, without branches: on mixed operands the class is as good as random.
  static SoftReal loadOther(Bits bits, std::uint32_t f) {
    const std::uint64_t fraction = static_cast<std::uint64_t>(bits & fractionMask) << (63 - fractionBits);
    const bool top = f != 0;
    const bool nonZero = fraction != 0;
    if (top && nonZero && (fraction & quietBit) == 0) [[unlikely]] softSignal(softFlag::invalid);
    softState().flags |= static_cast<std::uint16_t>(softFlag::denormal & maskOf(!top & nonZero));
    // A denormal normalises: shifted by its leading zeros, its exponent 1 - bias less the shift.
    const auto shift = static_cast<int>(static_cast<std::uint64_t>(std::countl_zero(fraction | 1)) & maskOf(!top));
    const auto exponent = static_cast<std::uint32_t>((maxExponent & maskOf(top)) |
                                                     (static_cast<std::uint64_t>(1 - bias + soft::bias - shift) & maskOf(!top & nonZero)));
    const auto kind = static_cast<SoftClass>(static_cast<unsigned>(nonZero) + 3 * static_cast<unsigned>(top));
    static_assert(SoftClass::normal == SoftClass{1} && SoftClass::infinity == SoftClass{3} && SoftClass::nan == SoftClass{4});
    return {(integerBit & maskOf(top)) | (fraction << shift), static_cast<std::int32_t>(exponent),
            (bits >> (fractionBits + exponentBits)) != 0, kind};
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

inline std::uint32_t softStoreSingle(const SoftReal& x) {
  using F = soft::SingleFormat;
  if (F::inNormalRange(x)) [[likely]] return F::signOf(x) | F::storeNormal(x);
  return softStoreSingleGeneral(x);
}

inline std::uint64_t softStoreDouble(const SoftReal& x) {
  using F = soft::DoubleFormat;
  if (F::inNormalRange(x)) [[likely]] return F::signOf(x) | F::storeNormal(x);
  return softStoreDoubleGeneral(x);
}

}  // namespace calcmeter
