// The logarithm and the power of the emulation path, by the same fixed lists of x87 steps as the
// coprocessor path. Their working values live on the path's evaluation stack, as they live in
// the unit's registers: ST(0) is the top entry. Every run leaves the stack as it found it.
#include "float/soft_power.hpp"

#include "float/soft_bits.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_state.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {

namespace {

constexpr std::uint16_t classMask = 0x4500;
constexpr std::uint16_t conditionMask = 0x4700;
constexpr std::uint16_t classNormal = 0x0400;
constexpr std::uint16_t classZero = 0x4000;
constexpr std::uint16_t classInfinity = 0x0500;
constexpr std::uint16_t classNaN = 0x0100;
constexpr std::uint16_t signCondition = 0x0200;

SoftStack& stack() { return softState().stack; }

// FYL2X: ST(1) = ST(1) * log2 ST(0), pop.
void stepYLog2X() {
  const SoftReal x = stack().pop();
  stack().top() = softYLog2X(stack().top(), x);
}

// The 15-bit exponent field of a value as the format stores it. A denormal's is 0, also that of
// a pseudo-denormal, which unpacks with the exponent of the smallest normal and would pack as one.
int exponentField(const SoftReal& x) { return x.kind == SoftClass::denormal ? 0 : softPack(x).exponentField(); }

// 2^z for z in ST(0), replaced by the result; the result negated when `negativeResult`.
void stepTwoToThe(bool negativeResult) {
  SoftReal& z = stack().top();
  // Telling the sign and size of z is a comparison, and one with a NaN is an invalid operation.
  if (soft::isNaNLike(z)) softSignal(softFlag::invalid);
  const int field = exponentField(z);
  if (field == 0) {
    z = soft::one(negativeResult);
    return;
  }
  if (field >= 16397) {
    if (!z.negative) raiseError(error::overflow);
    z = soft::zero(false);
    return;
  }
  const bool zNegative = z.negative;
  stack().push(soft::one(false));
  stack().push(soft::one(true));
  SoftReal& minusOne = stack().top();
  SoftReal& one = stack().top(1);
  SoftReal& a = stack().top(2);
  a.negative = false;                                        // a = |z|
  SoftReal t = softPartialRemainder(a, one);                 // f = a mod 1
  t = softScale(t, minusOne);                                // h = f / 2
  t = softTwoToXMinus1(t);                                   // g = 2^h - 1
  t = softSubtract(minusOne, t);                             // -1 - g = -2^h
  t = softMultiply(t, t);                                    // 2^f
  if (field >= soft::bias) t = softScale(t, a);              // times 2^trunc(a)
  if (zNegative) t = softDivide(one, t);
  if (negativeResult) t = softNegate(t);
  stack().pop();
  stack().pop();
  stack().top() = t;
}

// 0^y: 1 for y = +0, 0 for a positive finite y; a negative, infinite or NaN exponent is illegal.
SoftReal powerOfZero(const SoftReal& exponent) {
  const std::uint16_t kind = softExamine(exponent);
  const std::uint16_t cls = kind & classMask;
  if ((kind & signCondition) || cls == classInfinity || cls == classNaN) raiseError(error::illegalFunctionCall);
  return cls == classZero ? soft::one(false) : soft::zero(false);
}

}  // namespace

SoftReal softNaturalLog(const SoftReal& x) {
  if ((softExamine(x) & conditionMask) != classNormal) raiseError(error::illegalFunctionCall);
  stack().push(softLoadLn2());
  stack().push(x);
  stepYLog2X();
  return stack().pop();
}

SoftReal softPower(const SoftReal& base, const SoftReal& exponent) {
  const std::uint16_t kind = softExamine(base);
  if ((kind & classMask) == classZero) return powerOfZero(exponent);
  bool negativeResult = false;
  SoftReal x = base;
  if (kind & signCondition) {
    // A negative base takes only zero and whole exponents below 2^64 in magnitude.
    const int field = exponentField(exponent);
    if (field == 0) return soft::one(false);
    const int e = field - soft::bias;
    if (e < 0 || e >= 64) raiseError(error::illegalFunctionCall);
    const std::uint64_t fraction = e == 63 ? 0 : exponent.significand & ((std::uint64_t{1} << (63 - e)) - 1);
    if (fraction != 0) raiseError(error::illegalFunctionCall);
    negativeResult = ((exponent.significand >> (63 - e)) & 1) != 0;
    x = softNegate(x);
  }
  stack().push(exponent);
  stack().push(x);
  stepYLog2X();
  stepTwoToThe(negativeResult);
  return stack().pop();
}

}  // namespace calcmeter
