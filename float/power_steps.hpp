#pragma once
// The logarithm and the power as the fixed lists of x87 steps both engine paths run: a template
// over the path's primitives (FXAM, FLDLN2, FYL2X, FPREM, FSCALE, F2XM1, the comparison and the
// arithmetic), so that the unit and the emulation follow one procedure and differ only in how
// they carry out each step. No instruction here: the emulation instantiates it in its
// integer-only files, the coprocessor path in its header.
//
// A path supplies, besides its operations:
//   Real, one, minusOne, zero                 the value type and its constants
//   examine(x)                                FXAM's condition bits (x87_status.hpp)
//   loadLn2()                                 FLDLN2
//   absolute(x), isNegative(x)                FABS, and the sign of a non-zero, non-NaN x
//   magnitudeBelow<e>(a)                      a < 2^e for a >= 0, by the unit's comparison (a
//                                             NaN is an invalid operation)
//   Registers                                 holds the working values of one step list where
//                                             the path keeps them: hold(x) gives the held value
#include <cstdint>

#include "float/extended.hpp"
#include "float/x87_status.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {

template <class P>
struct PowerSteps {
  using Real = typename P::Real;

  // ln x = ln 2 * log2 x in one FYL2X step; only a positive normal x is accepted.
  static Real naturalLog(const Real& x) {
    if ((P::examine(x) & x87::conditionMask) != x87::classNormal) raiseError(error::illegalFunctionCall);
    typename P::Registers registers;
    return P::yLog2X(registers.hold(P::loadLn2()), registers.hold(x));
  }

  // base^exponent = 2^(exponent * log2 base): FYL2X, then 2^z from FPREM, FSCALE and F2XM1.
  static Real power(const Real& base, const Real& exponent) {
    const std::uint16_t kind = P::examine(base);
    if ((kind & x87::classMask) == x87::classZero) return powerOfZero(exponent);
    if (!(kind & x87::signBit)) return twoToThe(exponentTimesLog2(exponent, base), false);
    // A negative base takes only zero and whole exponents below 2^64 in magnitude; an exponent
    // whose field is 0 (a zero or a denormal of any encoding) gives 1.
    const std::uint16_t exponentClass = P::examine(exponent) & x87::classMask;
    if (exponentClass == x87::classZero || exponentClass == x87::classDenormal) return P::one;
    const bool odd = oddWholeNumber(P::toExtended(exponent));
    return twoToThe(exponentTimesLog2(exponent, P::negate(base)), odd);
  }

 private:
  // y * log2 x by FYL2X.
  static Real exponentTimesLog2(const Real& y, const Real& x) {
    typename P::Registers registers;
    return P::yLog2X(registers.hold(y), registers.hold(x));
  }

  // Whether the whole number y is odd; a y with a fraction, or of 2^64 or more in magnitude, is
  // an illegal exponent for a negative base.
  static bool oddWholeNumber(Extended y) {
    const int e = y.exponentField() - Extended::exponentBias;
    if (e < 0 || e >= 64) raiseError(error::illegalFunctionCall);
    const std::uint64_t fraction = e == 63 ? 0 : y.significand & ((std::uint64_t{1} << (63 - e)) - 1);
    if (fraction != 0) raiseError(error::illegalFunctionCall);
    return ((y.significand >> (63 - e)) & 1) != 0;
  }

  // 0^y: 1 for y = +0, 0 for a positive finite y; a negative, infinite or NaN exponent is illegal.
  static Real powerOfZero(const Real& exponent) {
    const std::uint16_t kind = P::examine(exponent);
    const std::uint16_t cls = kind & x87::classMask;
    if ((kind & x87::signBit) || cls == x87::classInfinity || cls == x87::classNaN) {
      raiseError(error::illegalFunctionCall);
    }
    return cls == x87::classZero ? P::one : P::zero;
  }

  // 2^z from its fractional part through F2XM1 and its whole part through FSCALE, negated when
  // `negativeResult`: the working values a = |z|, 1 and -1 are held as the unit holds them.
  static Real twoToThe(const Real& z, bool negativeResult) {
    typename P::Registers registers;
    const Real& a = registers.hold(P::absolute(z));
    if (P::template magnitudeBelow<-16382>(a)) return negativeResult ? P::minusOne : P::one;
    if (!P::template magnitudeBelow<14>(a)) {
      if (!P::isNegative(z)) raiseError(error::overflow);
      return P::zero;
    }
    const Real& one = registers.hold(P::one);
    const Real& minusOne = registers.hold(P::minusOne);
    Real t = P::partialRemainder(a, one);                              // f = a mod 1
    t = P::scale(t, minusOne);                                         // h = f / 2
    t = P::twoToXMinus1(t);                                            // g = 2^h - 1
    t = P::subtract(minusOne, t);                                      // -1 - g = -2^h
    t = P::multiply(t, t);                                             // (2^h)^2 = 2^f
    if (!P::template magnitudeBelow<0>(a)) t = P::scale(t, a);         // times 2^trunc(a)
    if (P::isNegative(z)) t = P::divide(one, t);
    return negativeResult ? P::negate(t) : t;
  }
};

}  // namespace calcmeter
