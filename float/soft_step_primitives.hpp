#pragma once
// The emulation's primitives as the step lists of the logarithm and the power call them
// (soft_power.cpp), with inline forms for the operands those lists give them. Included by the
// integer-only files, and by the tests that hold each form against the general operation.
#include <cstdint>

#include "float/soft_bits.hpp"
#include "float/soft_finite_arithmetic.hpp"
#include "float/soft_path.hpp"

namespace calcmeter {

// The emulation's primitives as the step lists call them: inline forms for the operands the step
// lists give them (normal values of the sizes the power works with, the constants 1 and -1, which
// the compiler sees through the stack frame), so that the chain of results goes on in registers
// without a call; any other operand takes the general operation.
// (kernel-passes, the kernel over the unit in alternating passes, best of 15 processes: 2.10 -> 2.00)
struct SoftStepPrimitives : SoftPath {
  static std::uint16_t examine(const Real& x) { return soft::examine(x); }

  // F2XM1 takes its operand by value: given a copy, the step list's working value needs no
  // address, and the compiler keeps it in registers instead of storing each new value of it.
  static Real twoToXMinus1(Real x) { return softTwoToXMinus1(x); }

  // FPREM by 1 (or -1) of a normal a below 2^64: a itself below 1, else the fraction bits of its
  // significand, with a's sign.
  static Real partialRemainder(Real a, Real b) {
    if (isPlusOrMinusOne(b) && a.kind == SoftClass::normal) {
      const std::int32_t e = a.exponent - soft::bias;
      if (e < 0) return a;
      if (e < 64) return soft::normalise(a.negative, soft::bias, (a.significand << e) & ~soft::integerBit);
    }
    return softPartialRemainder(a, b);
  }

  // FSCALE of a normal x by a normal s below 2^20 in magnitude when the result is normal: exact,
  // a new exponent only.
  static Real scale(Real x, Real s) {
    if (x.kind == SoftClass::normal && s.kind == SoftClass::normal) {
      const std::int32_t e = s.exponent - soft::bias;
      if (e < 20) {
        const auto count = e < 0 ? 0 : static_cast<std::int32_t>(s.significand >> (63 - e));
        const std::int32_t exponent = x.exponent + (s.negative ? -count : count);
        if (exponent >= 1 && exponent < soft::maxExponent) return {x.significand, exponent, x.negative, SoftClass::normal};
      }
    }
    return softScale(x, s);
  }

  // -1 - g for a normal g in [2^-63, 1): -(1 + g), whose
  // significand is 1 and g's upper bits, and g's lower bits the rounding's second word.
  static Real subtract(Real a, Real b) {
    if (isPlusOrMinusOne(a) && a.negative && b.kind == SoftClass::normal && !b.negative) {
      const std::int32_t d = soft::bias - b.exponent;
      if (d >= 1 && d < 64) {
        const std::uint64_t sum = soft::integerBit | (b.significand >> d);
        const std::uint64_t lost = b.significand << (64 - d);
        return soft::roundPack(true, soft::bias, (static_cast<soft::u128>(sum) << 64) | lost);
      }
    }
    return softSubtract(a, b);
  }

  static Real multiply(Real a, Real b) {
    if (a.kind == SoftClass::normal && b.kind == SoftClass::normal) return soft::multiplyFinite(a, b);
    return softMultiply(a, b);
  }

  static Real divide(Real a, Real b) {
    if (a.kind == SoftClass::normal && b.kind == SoftClass::normal) return soft::divideFinite(a, b);
    return softDivide(a, b);
  }

 private:
  static bool isPlusOrMinusOne(const Real& x) {
    return x.kind == SoftClass::normal && x.exponent == soft::bias && x.significand == soft::integerBit;
  }
};

}  // namespace calcmeter
