#pragma once
// The coprocessor path of the floating-point engine: every operation is the x87 unit's own
// instruction, or a short fixed sequence of them, on values held in the unit's registers.
// Invalid operation, division by zero and overflow trap in hardware (control word 0x1332); the
// trap handler (x87_traps.cpp) turns them into run-time errors. The checks that the logarithm
// and the power make themselves raise their errors directly.
#include <cstdint>
#include <cstring>

#include "float/comparison.hpp"
#include "float/extended.hpp"
#include "float/x87_instructions.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"

#ifdef CALCMETER_HAS_X87

namespace calcmeter {

struct X87Path {
  using Real = long double;

  static Real fromExtended(Extended value) {
    Real r = 0;
    std::memcpy(&r, &value.significand, sizeof value.significand);
    std::memcpy(reinterpret_cast<char*>(&r) + 8, &value.signExponent, sizeof value.signExponent);
    return r;
  }
  static Extended toExtended(Real r) {
    Extended value;
    std::memcpy(&value.significand, &r, sizeof value.significand);
    std::memcpy(&value.signExponent, reinterpret_cast<const char*>(&r) + 8, sizeof value.signExponent);
    return value;
  }

  // Loads widen exactly.
  static Real loadSingle(float v) { return x87::opaque(v); }
  static Real loadDouble(double v) { return x87::opaque(v); }
  static Real loadInteger(std::int16_t v) { return x87::opaque(v); }

  static float storeSingle(Real x) { return x87::storeSingle(x); }
  static double storeDouble(Real x) { return x87::storeDouble(x); }

  static Real add(Real a, Real b) { return x87::opaque(a) + x87::opaque(b); }
  static Real subtract(Real a, Real b) { return x87::opaque(a) - x87::opaque(b); }
  static Real multiply(Real a, Real b) { return x87::opaque(a) * x87::opaque(b); }
  static Real divide(Real a, Real b) { return x87::opaque(a) / x87::opaque(b); }
  static Real negate(Real a) { return -x87::opaque(a); }

  // A negative argument traps as an invalid FSQRT, which the trap handler reports as error 5.
  static Real squareRoot(Real x) { return x87::squareRoot(x); }

  // ln x = ln 2 * log2 x in one FYL2X step; only a positive normal x is accepted.
  static Real naturalLog(Real x) {
    if ((x87::examine(x) & x87::conditionMask) != x87::classNormal) raiseError(error::illegalFunctionCall);
    return x87::yLog2X(x87::loadLn2(), x);
  }

  static Real power(Real base, Real exponent);

  static Real floorOf(Real x) { return x87::roundDown(x); }
  static std::int16_t roundToInteger(Real x) { return x87::storeInteger(x); }

  static Comparison compare(Real left, Real right) {
    const std::uint16_t status = x87::compareAndPop(left, right);
    if (status & 0x4000) return Comparison::equal;
    return (status & 0x0100) ? Comparison::less : Comparison::greater;
  }

  // The x87 steps the logarithm and the power are built from.
  static Real yLog2X(Real y, Real x) { return x87::yLog2X(y, x); }
  static Real twoToXMinus1(Real x) { return x87::twoToXMinus1(x); }
  static Real partialRemainder(Real a, Real b) { return x87::partialRemainder(a, b); }
  static Real scale(Real x, Real s) { return x87::scale(x, s); }
  static Real roundToWhole(Real x) { return x87::roundToWhole(x); }

 private:
  static Real powerOfZero(Real exponent);
  static Real twoToThe(Real z, bool negativeResult);
};

// power(x, y) = 2^(y * log2 x), by the fixed list of x87 steps.
inline X87Path::Real X87Path::power(Real base, Real exponent) {
  const std::uint16_t kind = x87::examine(base);
  if ((kind & x87::classMask) == x87::classZero) return powerOfZero(exponent);
  bool negativeResult = false;
  if (kind & x87::signBit) {
    // A negative base takes only zero and whole exponents below 2^64 in magnitude.
    const Extended y = toExtended(exponent);
    const int field = y.exponentField();
    if (field == 0) return 1.0L;
    const int e = field - Extended::exponentBias;
    if (e < 0 || e >= 64) raiseError(error::illegalFunctionCall);
    const std::uint64_t fraction = e == 63 ? 0 : y.significand & ((std::uint64_t{1} << (63 - e)) - 1);
    if (fraction != 0) raiseError(error::illegalFunctionCall);
    negativeResult = ((y.significand >> (63 - e)) & 1) != 0;
    base = -base;
  }
  return twoToThe(x87::yLog2X(exponent, base), negativeResult);
}

// 0^y: 1 for y = +0, 0 for a positive finite y; a negative, infinite or NaN exponent is illegal.
inline X87Path::Real X87Path::powerOfZero(Real exponent) {
  const std::uint16_t kind = x87::examine(exponent);
  const std::uint16_t cls = kind & x87::classMask;
  if ((kind & x87::signBit) || cls == x87::classInfinity || cls == x87::classNaN) {
    raiseError(error::illegalFunctionCall);
  }
  return cls == x87::classZero ? 1.0L : 0.0L;
}

// 2^z from its fractional part through F2XM1 and its whole part through FSCALE.
inline X87Path::Real X87Path::twoToThe(Real z, bool negativeResult) {
  constexpr Real smallestNormal = 0x1p-16382L;
  const Real a = z < 0 ? -z : z;
  if (a < smallestNormal) return negativeResult ? -1.0L : 1.0L;
  if (a >= 16384.0L) {
    if (z > 0) raiseError(error::overflow);
    return 0.0L;
  }
  const Real f = x87::partialRemainder(a, 1.0L);
  const Real h = x87::scale(f, -1.0L);
  const Real g = x87::twoToXMinus1(h);
  const Real m = -1.0L - g;
  Real t = m * m;  // (2^h)^2 = 2^f
  if (a >= 1.0L) t = x87::scale(t, a);
  if (z < 0) t = 1.0L / t;
  return negativeResult ? -t : t;
}

}  // namespace calcmeter

#endif
