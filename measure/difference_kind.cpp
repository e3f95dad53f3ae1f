#include "measure/difference_kind.hpp"

#include "measure/narrower_rounding.hpp"

namespace calcmeter::measure {
namespace {

bool givesExtended(PathOperation op) {
  switch (op) {
    case PathOperation::roundToInteger:
    case PathOperation::compare:
    case PathOperation::storeSingle:
    case PathOperation::storeDouble: return false;
    default: return true;
  }
}

// What an outcome's value is: an ordinary number, a NaN, or one of the format's edges (zero, a
// denormal, an infinity).
enum class ValueSort { ordinary, nan, edge };

ValueSort sortOf(std::uint64_t exponentField, std::uint64_t largest, std::uint64_t fraction) {
  if (exponentField == largest && fraction != 0) return ValueSort::nan;
  return exponentField == 0 || exponentField == largest ? ValueSort::edge : ValueSort::ordinary;
}

ValueSort sortOf(PathOperation op, const Outcome& o) {
  constexpr std::uint64_t below63 = (std::uint64_t{1} << 63) - 1;
  switch (op) {
    case PathOperation::storeSingle: return sortOf((o.bits >> 23) & 0xFF, 0xFF, o.bits & 0x7FFFFF);
    case PathOperation::storeDouble: return sortOf((o.bits >> 52) & 0x7FF, 0x7FF, o.bits & ((std::uint64_t{1} << 52) - 1));
    case PathOperation::roundToInteger:
    case PathOperation::compare: return ValueSort::ordinary;
    default: return sortOf(o.value.exponentField(), Extended::maxExponentField, o.value.significand & below63);
  }
}

// A difference at the special values: NaNs against each other (sign, payload), zeros, denormals
// and infinities on either side. A NaN where an ordinary number is due is a wrong value.
bool isSpecialDifference(PathOperation op, const Outcome& onUnit, const Outcome& exact) {
  const ValueSort u = sortOf(op, onUnit);
  const ValueSort e = sortOf(op, exact);
  if (u == ValueSort::edge || e == ValueSort::edge) return true;
  return u == ValueSort::nan && e == ValueSort::nan;
}

// The answer of a unit with its exceptions masked for the error: an infinity for a division by
// zero, an infinity (overflow) or the default NaN (an invalid operation) for error 6, the
// default NaN for the square root of a negative value.
bool isMaskedAnswer(Extended value, int error) {
  constexpr std::uint64_t defaultNaN = std::uint64_t{3} << 62;
  const bool specials = value.exponentField() == Extended::maxExponentField;
  const bool infinity = specials && value.significand == std::uint64_t{1} << 63;
  const bool nan = specials && value.significand == defaultNaN;
  switch (error) {
    case 11: return infinity;
    case 6: return infinity || nan;
    case 5: return nan;
    default: return false;
  }
}

Extended infinityOfSign(bool negative) {
  return {std::uint64_t{1} << 63, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | Extended::maxExponentField)};
}

// The value as a register of a double (53 bits) or single (24 bits) format holds it: rounded
// to that format's precision and range by the emulation's store, an overflow giving an infinity.
Extended narrowed(Extended x, int bits) {
  const bool toDouble = bits == 53;
  const Outcome stored = runOperation<SoftPath>(toDouble ? PathOperation::storeDouble : PathOperation::storeSingle, x, {});
  if (stored.error != 0) {
    if (x.exponentField() == Extended::maxExponentField) return x;  // a NaN keeps its bits
    return infinityOfSign(x.negative());
  }
  const Extended bitsAsOperand{stored.bits, 0};
  return runOperation<SoftPath>(toDouble ? PathOperation::loadDouble : PathOperation::loadSingle, bitsAsOperand, {}).value;
}

// A unit whose registers hold doubles or singles narrows the operands too: the emulation's
// result for the narrowed operands, itself narrowed.
bool givenByNarrowerUnit(PathOperation op, Extended a, Extended b, const Outcome& onUnit, int bits) {
  const bool loads = op == PathOperation::loadSingle || op == PathOperation::loadDouble;
  for (const bool cut : {false, true}) {
    const auto operand = [&](Extended x) { return loads ? x : narrowed(cut ? truncatedToBits(x, bits) : x, bits); };
    const Outcome narrow = runOperation<SoftPath>(op, operand(a), operand(b));
    if (narrow.error != 0) {
      // An operand narrowed to an infinity or a zero made the error; a unit that does not trap
      // gives its masked answer instead, which a unit that does would not reach.
      if (givesExtended(op) && isMaskedAnswer(onUnit.value, narrow.error)) return true;
      continue;
    }
    if (!givesExtended(op) ? narrow.bits == onUnit.bits : onUnit.value == narrowed(narrow.value, bits)) return true;
  }
  return false;
}

bool roundedAt(PathOperation op, Extended a, Extended b, const Outcome& onUnit, const Outcome& exact, int bits) {
  if (givesExtended(op) && isRoundedToBits(onUnit.value, exact.value, bits)) return true;
  return givenByNarrowerUnit(op, a, b, onUnit, bits);
}

}  // namespace

std::string_view kindKey(DifferenceKind kind) {
  switch (kind) {
    case DifferenceKind::reducedPrecision: return "reduced_precision";
    case DifferenceKind::missedException: return "missed_exception";
    case DifferenceKind::unexpectedException: return "unexpected_exception";
    case DifferenceKind::specialValue: return "special_value";
    case DifferenceKind::otherValue: return "other_value";
  }
  return "";
}

std::string_view kindLabel(DifferenceKind kind) {
  switch (kind) {
    case DifferenceKind::reducedPrecision: return "reduced precision";
    case DifferenceKind::missedException: return "missed exception";
    case DifferenceKind::unexpectedException: return "unexpected exception";
    case DifferenceKind::specialValue: return "special value";
    case DifferenceKind::otherValue: return "other wrong value";
  }
  return "";
}

DifferenceKind classifyErrors(int unitError, int exactError) {
  if (exactError != 0 && unitError == 0) return DifferenceKind::missedException;
  return unitError != exactError ? DifferenceKind::unexpectedException : DifferenceKind::otherValue;
}

Classification classifyOutcomes(PathOperation op, Extended a, Extended b, const Outcome& onUnit, const Outcome& exact) {
  if (onUnit.error != exact.error) {
    // The overflow of a value that rounding to fewer bits carries past the largest one.
    constexpr int overflowError = 6;
    if (onUnit.error == overflowError && exact.error == 0 && givesExtended(op)) {
      const Classification c{DifferenceKind::reducedPrecision, overflowsAtBits(exact.value, 53),
                             overflowsAtBits(exact.value, 24)};
      if (c.at53Bits || c.at24Bits) return c;
    }
    return {classifyErrors(onUnit.error, exact.error)};
  }
  const Classification c{DifferenceKind::reducedPrecision, roundedAt(op, a, b, onUnit, exact, 53),
                         roundedAt(op, a, b, onUnit, exact, 24)};
  if (c.at53Bits || c.at24Bits) return c;
  return {isSpecialDifference(op, onUnit, exact) ? DifferenceKind::specialValue : DifferenceKind::otherValue};
}

}  // namespace calcmeter::measure
