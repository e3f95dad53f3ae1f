// The 16-bit integer load, the stores in every case the inline ones leave (soft_ieee.hpp), the
// 16-bit integer store, comparison and classification of the emulation path.
#include <bit>

#include "float/soft_bits.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_rounding.hpp"
#include "float/x87_status.hpp"

namespace calcmeter {

namespace {

// Rounds a finite non-zero x to `precision` bits for an IEEE format with the given exponent bias
// and largest field, and gives the encoding without the sign; the overflow traps.
std::uint64_t storeIeee(const SoftReal& x, int precision, std::int32_t formatBias, std::uint64_t maxField) {
  const std::int32_t e = x.exponent - soft::bias;  // x = (sig / 2^63) * 2^e
  const std::int32_t minExponent = 1 - formatBias;
  if (e > formatBias) softSignal(softFlag::overflow | softFlag::inexact);
  const bool tiny = e < minExponent;
  const int shift = 64 - precision + (tiny ? minExponent - e : 0);
  std::uint16_t raised = 0;
  const std::uint64_t kept = soft::roundMagnitude(x.significand, shift, SoftRounding::nearest, x.negative, raised);
  if (tiny && raised) raised |= softFlag::underflow;
  softState().flags |= raised;
  // A normal value's significand carries its integer bit into the exponent field: adding the
  // field minus one lets a rounding carry move the exponent up, as the format intends.
  const std::uint64_t bits =
      tiny ? kept : (static_cast<std::uint64_t>(e + formatBias - 1) << (precision - 1)) + kept;
  if ((bits >> (precision - 1)) >= maxField) softSignal(softFlag::overflow | softFlag::inexact);
  return bits;
}

// The encoding of a NaN stored to a narrower format: quiet, with the top of its payload.
std::uint64_t storeNaN(const SoftReal& x, int fractionBits) {
  if (x.kind == SoftClass::unsupported || soft::isSignalling(x)) softSignal(softFlag::invalid);
  return (x.significand & ~soft::integerBit) >> (63 - fractionBits);
}

}  // namespace

SoftReal softLoadInteger(std::int16_t value) {
  const bool negative = value < 0;
  const auto magnitude = static_cast<std::uint64_t>(negative ? -static_cast<std::int32_t>(value) : value);
  return soft::normalise(negative, soft::bias + 63, magnitude);
}

std::uint32_t softStoreSingleGeneral(const SoftReal& x) {
  const std::uint32_t sign = x.negative ? 0x80000000U : 0;
  switch (x.kind) {
    case SoftClass::zero: return sign;
    case SoftClass::infinity: return sign | 0x7F800000U;
    case SoftClass::nan:
    case SoftClass::unsupported: return sign | 0x7FC00000U | static_cast<std::uint32_t>(storeNaN(x, 23));
    default: return sign | static_cast<std::uint32_t>(storeIeee(x, 24, 127, 0xFF));
  }
}

std::uint64_t softStoreDoubleGeneral(const SoftReal& x) {
  const std::uint64_t sign = x.negative ? std::uint64_t{1} << 63 : 0;
  switch (x.kind) {
    case SoftClass::zero: return sign;
    case SoftClass::infinity: return sign | 0x7FF0000000000000ULL;
    case SoftClass::nan:
    case SoftClass::unsupported: return sign | 0x7FF8000000000000ULL | storeNaN(x, 52);
    default: return sign | storeIeee(x, 53, 1023, 0x7FF);
  }
}

std::int16_t softStoreInteger(const SoftReal& x) {
  if (x.kind == SoftClass::zero) return 0;
  if (!soft::isNonZeroFinite(x)) softSignal(softFlag::invalid);
  soft::noteDenormals(x, x);
  const std::int32_t e = x.exponent - soft::bias;
  if (e >= 16) softSignal(softFlag::invalid);
  std::uint16_t raised = 0;
  const std::uint64_t magnitude = soft::roundMagnitude(x.significand, 63 - e, SoftRounding::nearest, x.negative, raised);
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
  const bool largerMagnitude = left.exponent != right.exponent ? left.exponent > right.exponent
                                                               : left.significand > right.significand;
  return largerMagnitude != left.negative ? Comparison::greater : Comparison::less;
}

std::uint16_t softExamine(const SoftReal& x) {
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

SoftReal softLoadLn2() {
  // ln 2 rounded to nearest, as the unit's constant under rounding to nearest.
  return {0xB17217F7D1CF79ACULL, soft::bias - 1, false, SoftClass::normal};
}

}  // namespace calcmeter
