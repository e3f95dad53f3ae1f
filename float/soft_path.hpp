#pragma once
// The emulation path of the floating-point engine: the same operations as the coprocessor path
// (X87Path), carried out in integer arithmetic on unpacked values (soft_*.cpp). A value of the
// expression in progress is a `SoftReal` held by the caller, as the coprocessor path's values are
// held in the unit's registers; the path's own 14-entry stack holds the working values of the
// logarithm and the power (power_steps.hpp). Every trapped condition raises its run-time error at
// the operation.
#include <bit>
#include <cstdint>

#include "float/comparison.hpp"
#include "float/extended.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_power.hpp"
#include "float/soft_real.hpp"
#include "float/soft_state.hpp"

namespace calcmeter {

struct SoftPath {
  using Real = SoftReal;

  static Real fromExtended(Extended value) { return softUnpack(value); }
  static Extended toExtended(const Real& r) { return softPack(r); }

  // The bit patterns cross over unchanged; no floating-point operation touches them.
  static Real loadSingle(float v) { return softLoadSingle(std::bit_cast<std::uint32_t>(v)); }
  static Real loadDouble(double v) { return softLoadDouble(std::bit_cast<std::uint64_t>(v)); }
  static Real loadInteger(std::int16_t v) { return softLoadInteger(v); }

  static float storeSingle(const Real& x) { return std::bit_cast<float>(softStoreSingle(x)); }
  static double storeDouble(const Real& x) { return std::bit_cast<double>(softStoreDouble(x)); }

  static Real add(const Real& a, const Real& b) { return softAdd(a, b); }
  static Real subtract(const Real& a, const Real& b) { return softSubtract(a, b); }
  static Real multiply(const Real& a, const Real& b) { return softMultiply(a, b); }
  static Real divide(const Real& a, const Real& b) { return softDivide(a, b); }
  static Real negate(const Real& a) { return softNegate(a); }

  static Real squareRoot(const Real& x) { return softSquareRoot(x); }
  static Real naturalLog(const Real& x) { return softNaturalLog(x); }
  static Real power(const Real& base, const Real& exponent) { return softPower(base, exponent); }

  // FRNDINT with the rounding direction towards minus infinity for this one step.
  static Real floorOf(const Real& x) {
    return softRoundToWhole(x, SoftRounding::down);
  }
  static std::int16_t roundToInteger(const Real& x) { return softStoreInteger(x); }
  static Comparison compare(const Real& left, const Real& right) { return softCompare(left, right); }

  // The x87 steps the logarithm and the power are built from.
  static Real yLog2X(const Real& y, const Real& x) { return softYLog2X(y, x); }
  static Real twoToXMinus1(const Real& x) { return softTwoToXMinus1(x); }
  static Real partialRemainder(const Real& a, const Real& b) { return softPartialRemainder(a, b); }
  static Real scale(const Real& x, const Real& s) { return softScale(x, s); }
  static Real roundToWhole(const Real& x) { return softRoundToWhole(x); }

  // What the step lists of the logarithm and the power need besides (power_steps.hpp).
  static constexpr Real one = soft::one(false);
  static constexpr Real minusOne = soft::one(true);
  static constexpr Real zero = soft::zero(false);
  static std::uint16_t examine(const Real& x) { return softExamine(x); }
  static Real loadLn2() { return softLoadLn2(); }
  static Real absolute(Real x) {
    x.negative = false;
    return x;
  }
  static bool isNegative(const Real& x) { return x.negative; }
  // A normalised finite a lies in [2^(exponent - bias), 2^(exponent - bias + 1)).
  template <int e>
  static bool magnitudeBelow(const Real& a) {
    if (soft::isNaNLike(a)) softSignal(softFlag::invalid);  // an unordered comparison
    if (a.kind == SoftClass::zero) return true;
    if (a.kind == SoftClass::infinity) return false;
    return a.exponent - soft::bias < e;
  }
  using Registers = SoftStackFrame;
};

}  // namespace calcmeter
