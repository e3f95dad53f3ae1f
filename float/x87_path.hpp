#pragma once
// The coprocessor path of the floating-point engine: every operation is the x87 unit's own
// instruction, or a short fixed sequence of them, on values held in the unit's registers.
// Invalid operation, division by zero and overflow trap in hardware (control word 0x1332); the
// trap handler (x87_traps.cpp) turns them into run-time errors. The logarithm and the power are
// the step lists of power_steps.hpp, whose own checks raise their errors directly.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "float/comparison.hpp"
#include "float/extended.hpp"
#include "float/power_steps.hpp"
#include "float/x87_instructions.hpp"
#include "float/x87_status.hpp"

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

  static Real naturalLog(Real x);
  static Real power(Real base, Real exponent);

  static Real floorOf(Real x) { return x87::roundDown(x); }
  static std::int16_t roundToInteger(Real x) { return x87::storeInteger(x); }

  static Comparison compare(Real left, Real right) {
    const std::uint16_t status = x87::compareAndPop(left, right);
    if (status & x87::conditionC3) return Comparison::equal;
    return (status & x87::conditionC0) ? Comparison::less : Comparison::greater;
  }

  // The x87 steps the logarithm and the power are built from.
  static Real yLog2X(Real y, Real x) { return x87::yLog2X(y, x); }
  static Real twoToXMinus1(Real x) { return x87::twoToXMinus1(x); }
  static Real partialRemainder(Real a, Real b) { return x87::partialRemainder(a, b); }
  static Real scale(Real x, Real s) { return x87::scale(x, s); }
  static Real roundToWhole(Real x) { return x87::roundToWhole(x); }

  // What the step lists of the logarithm and the power need besides (power_steps.hpp).
  static constexpr Real one = 1.0L;
  static constexpr Real minusOne = -1.0L;
  static constexpr Real zero = 0.0L;
  static std::uint16_t examine(Real x) { return x87::examine(x); }
  static Real loadLn2() { return x87::loadLn2(); }
  static Real absolute(Real x) { return x < 0 ? -x : x; }
  static bool isNegative(Real x) { return x < 0; }
  template <int e>
  static bool magnitudeBelow(Real a) {
    constexpr Real bound = powerOfTwo(e);
    return a < bound;
  }
  // The working values stay in the unit's registers, where the compiler keeps them. A trap
  // leaves the step list by a jump (x87_traps.cpp), which may cross nothing with a destructor.
  struct Registers {
    static Real hold(Real x) { return x; }
  };
  static_assert(std::is_trivially_destructible_v<Registers>);

 private:
  static constexpr Real powerOfTwo(int e) {
    Real r = 1.0L;
    for (; e > 0; --e) r *= 2;
    for (; e < 0; ++e) r /= 2;
    return r;
  }
};

inline X87Path::Real X87Path::naturalLog(Real x) { return PowerSteps<X87Path>::naturalLog(x); }
inline X87Path::Real X87Path::power(Real base, Real exponent) { return PowerSteps<X87Path>::power(base, exponent); }

}  // namespace calcmeter

#endif
