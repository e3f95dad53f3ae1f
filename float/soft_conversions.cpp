// The 16-bit integer load and store, comparison and classification of the emulation path (the
// loads and stores of single and double are inline, in soft_ieee.hpp).
#include <bit>

#include "float/soft_bits.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_rounding.hpp"

namespace calcmeter {

SoftReal softLoadInteger(std::int16_t value) {
  const bool negative = value < 0;
  // Widened to 32 bits before the negation, since the magnitude of -32768 does not fit a signed
  // 16-bit integer.
  const auto magnitude = static_cast<std::uint64_t>(negative ? -static_cast<std::int32_t>(value) : value);
  // With exponent bias + 63, bit 0 of the magnitude weighs 1: for 5, the shift by 61 gives
  // exponent bias + 2 and a significand standing for 1.25.
  return soft::normalise(negative, soft::bias + 63, magnitude);
}

std::int16_t softStoreInteger(const SoftReal& x) {
  if (x.kind == SoftClass::zero) return 0;
  if (!soft::isNonZeroFinite(x)) softSignal(softFlag::invalid);
  soft::noteDenormals(x, x);
  const std::int32_t e = x.exponent - soft::bias;
  // From 2^16 up no rounding can bring the value into range; below it the shift count 63 - e stays
  // at least 48.
  if (e >= 16) softSignal(softFlag::invalid);
  std::uint16_t raised = 0;
  const std::uint64_t magnitude = soft::roundMagnitude(x.significand, 63 - e, SoftRounding::nearest, x.negative, raised);
  // Tested on the rounded magnitude, as rounding can cross the limit: 32767.75 becomes 32768,
  // which fits only with a negative sign.
  if (magnitude > (x.negative ? 32768U : 32767U)) softSignal(softFlag::invalid);
  softState().flags |= raised;
  return static_cast<std::int16_t>(x.negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude));
}

Comparison softCompare(const SoftReal& left, const SoftReal& right) {
  if (soft::isNaNLike(left) || soft::isNaNLike(right)) softSignal(softFlag::invalid);
  soft::noteDenormals(left, right);
  const bool leftZero = left.kind == SoftClass::zero;
  const bool rightZero = right.kind == SoftClass::zero;
  if (leftZero && rightZero) return Comparison::equal;
  if (left.negative != right.negative || leftZero || rightZero) {
    // Different signs, or one zero: the sign of the non-zero side decides.
    const bool leftBelow = leftZero ? !right.negative : left.negative;
    return leftBelow ? Comparison::less : Comparison::greater;
  }
  if (left.exponent == right.exponent && left.significand == right.significand) return Comparison::equal;
  // Exponents decide first because significands are normalised, those of denormals included.
  const bool largerMagnitude = left.exponent != right.exponent ? left.exponent > right.exponent
                                                               : left.significand > right.significand;
  // Signs are equal here, and between negatives the larger magnitude is the lesser: -3 against -2
  // gives less.
  return largerMagnitude != left.negative ? Comparison::greater : Comparison::less;
}

std::uint16_t softExamine(const SoftReal& x) { return soft::examine(x); }

}  // namespace calcmeter
