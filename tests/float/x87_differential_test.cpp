// The engine probe's x87 path against the same x87 instructions run here directly, bit for bit,
// errors included. The instructions here run with every exception masked; the error an operation
// stands for is read from the status word after each instruction, so this side shares nothing
// with the engine's hardware traps, its signal handler or its error landing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "float/x87_status.hpp"
#include "support/child_process.hpp"

#if defined(__x86_64__) || defined(__i386__)

namespace {

// ---------------------------------------------------------------------------------------------
// Operands, in the probe's layout: the sign-and-exponent word and the 64-bit significand.

struct Operand {
  std::uint16_t signExponent = 0;
  std::uint64_t significand = 0;

  std::uint16_t exponentField() const { return signExponent & 0x7FFF; }
  bool negative() const { return (signExponent & 0x8000) != 0; }
};

constexpr int exponentBias = 16383;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;

long double toReal(Operand v) {
  long double r = 0;
  std::memcpy(&r, &v.significand, sizeof v.significand);
  std::memcpy(reinterpret_cast<char*>(&r) + 8, &v.signExponent, sizeof v.signExponent);
  return r;
}

Operand toOperand(long double r) {
  Operand v;
  std::memcpy(&v.significand, &r, sizeof v.significand);
  std::memcpy(&v.signExponent, reinterpret_cast<const char*>(&r) + 8, sizeof v.signExponent);
  return v;
}

Operand withSign(Operand v, bool negative) {
  v.signExponent = static_cast<std::uint16_t>((v.signExponent & 0x7FFF) | (negative ? 0x8000 : 0));
  return v;
}

std::string hexDigits(std::uint64_t bits, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, bits >>= 4) text[static_cast<std::size_t>(i)] = "0123456789abcdef"[bits & 0xF];
  return text;
}

std::string hexOf(Operand v) { return hexDigits(v.signExponent, 4) + hexDigits(v.significand, 16); }

// ---------------------------------------------------------------------------------------------
// The x87 instructions with every exception masked: invalid operation, division by zero and
// overflow too, under the engine's rounding (to nearest) and precision (64 bits).

namespace x87 = calcmeter::x87;

constexpr std::uint16_t maskedControl = 0x1332 | x87::flag::trapped;
constexpr std::uint16_t maskedControlDown = maskedControl | 0x0400;  // rounding towards minus infinity

// The error an operation ends with; thrown by the first instruction whose flags call for one.
struct RunTimeError {
  int number;
};

// The trapped flags an instruction raised, in the engine's order: square root of a negative
// value (5), invalid operation (6), division by zero (11), overflow (6).
void raiseForFlags(std::uint16_t status, bool squareRoot = false) {
  if (status & x87::flag::invalid) throw RunTimeError{squareRoot ? 5 : 6};
  if (status & x87::flag::zeroDivide) throw RunTimeError{11};
  if (status & x87::flag::overflow) throw RunTimeError{6};
}

struct Step {
  long double value;
  std::uint16_t status;
};

// One instruction on st(0) = a and st(1) = b: the control word is swapped for the masked one,
// the flags are cleared, the instruction runs, the status word is read and st(0) is stored;
// POPS removes what the instruction left on the stack besides it.
#define CALCMETER_MASKED_STEP(INSTRUCTION, POPS, CONTROL)                                     \
  Step step{};                                                                                 \
  std::uint16_t saved = 0;                                                                     \
  const std::uint16_t control = CONTROL;                                                       \
  asm volatile("fnstcw %[saved]\n\t"                                                           \
               "fldcw %[control]\n\t"                                                          \
               "fldt %[b]\n\t"                                                                 \
               "fldt %[a]\n\t"                                                                 \
               "fnclex\n\t" INSTRUCTION "\n\t"                                                 \
               "fnstsw %[status]\n\t"                                                          \
               "fstpt %[result]\n\t" POPS "fldcw %[saved]"                                     \
               : [result] "=m"(step.value), [status] "=m"(step.status), [saved] "=m"(saved)    \
               : [a] "m"(a), [b] "m"(b), [control] "m"(control)                                \
               : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory"); \
  return step

constexpr long double unused = 0;

Step fadd(long double a, long double b) { CALCMETER_MASKED_STEP("fadd %%st(1), %%st", "fstp %%st(0)\n\t", maskedControl); }
Step fsub(long double a, long double b) { CALCMETER_MASKED_STEP("fsub %%st(1), %%st", "fstp %%st(0)\n\t", maskedControl); }
Step fmul(long double a, long double b) { CALCMETER_MASKED_STEP("fmul %%st(1), %%st", "fstp %%st(0)\n\t", maskedControl); }
Step fdiv(long double a, long double b) { CALCMETER_MASKED_STEP("fdiv %%st(1), %%st", "fstp %%st(0)\n\t", maskedControl); }
Step fscale(long double a, long double b) { CALCMETER_MASKED_STEP("fscale", "fstp %%st(0)\n\t", maskedControl); }
// st(1) * log2(st(0)), popping: y is b, x is a.
Step fyl2x(long double y, long double x) {
  const long double a = x, b = y;
  CALCMETER_MASKED_STEP("fyl2x", "", maskedControl);
}
Step fsqrt(long double a) {
  const long double b = unused;
  CALCMETER_MASKED_STEP("fsqrt", "fstp %%st(0)\n\t", maskedControl);
}
Step f2xm1(long double a) {
  const long double b = unused;
  CALCMETER_MASKED_STEP("f2xm1", "fstp %%st(0)\n\t", maskedControl);
}
Step frndint(long double a) {
  const long double b = unused;
  CALCMETER_MASKED_STEP("frndint", "fstp %%st(0)\n\t", maskedControl);
}
Step frndintDown(long double a) {
  const long double b = unused;
  CALCMETER_MASKED_STEP("frndint", "fstp %%st(0)\n\t", maskedControlDown);
}
Step fldln2() {
  const long double a = unused, b = unused;
  CALCMETER_MASKED_STEP("fstp %%st(0)\n\tfldln2", "fstp %%st(0)\n\t", maskedControl);
}

#undef CALCMETER_MASKED_STEP

// FPREM repeated while C2 says the reduction is incomplete; an invalid operand ends the loop,
// since C2 means nothing then.
Step fpremComplete(long double a, long double b) {
  Step step{};
  std::uint16_t saved = 0;
  const std::uint16_t control = maskedControl;
  asm volatile("fnstcw %[saved]\n\t"
               "fldcw %[control]\n\t"
               "fldt %[b]\n\t"
               "fldt %[a]\n\t"
               "fnclex\n"
               "1:\n\t"
               "fprem\n\t"
               "fnstsw %%ax\n\t"
               "testb $1, %%al\n\t"
               "jnz 2f\n\t"
               "testb $4, %%ah\n\t"
               "jnz 1b\n"
               "2:\n\t"
               "movw %%ax, %[status]\n\t"
               "fstpt %[result]\n\t"
               "fstp %%st(0)\n\t"
               "fldcw %[saved]"
               : [result] "=m"(step.value), [status] "=m"(step.status), [saved] "=m"(saved)
               : [a] "m"(a), [b] "m"(b), [control] "m"(control)
               : "ax", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory");
  return step;
}

// FXAM: C3, C2, C1 (sign) and C0 of the status word.
std::uint16_t fxam(long double a) {
  std::uint16_t status = 0;
  asm volatile("fldt %[a]\n\tfxam\n\tfnstsw %[status]\n\tfstp %%st(0)"
               : [status] "=m"(status)
               : [a] "m"(a)
               : "st", "memory");
  return status & x87::conditionMask;
}

// The stores, the comparison and the integer store: each gives its memory result and status.
template <class Stored>
struct Store {
  Stored value;
  std::uint16_t status;
};

Store<std::uint32_t> fstps(long double a) {
  Store<std::uint32_t> s{};
  std::uint16_t saved = 0;
  const std::uint16_t control = maskedControl;
  asm volatile("fnstcw %[saved]\n\tfldcw %[control]\n\tfldt %[a]\n\tfnclex\n\t"
               "fstps %[result]\n\tfnstsw %[status]\n\tfldcw %[saved]"
               : [result] "=m"(s.value), [status] "=m"(s.status), [saved] "=m"(saved)
               : [a] "m"(a), [control] "m"(control)
               : "st", "memory");
  return s;
}

Store<std::uint64_t> fstpl(long double a) {
  Store<std::uint64_t> s{};
  std::uint16_t saved = 0;
  const std::uint16_t control = maskedControl;
  asm volatile("fnstcw %[saved]\n\tfldcw %[control]\n\tfldt %[a]\n\tfnclex\n\t"
               "fstpl %[result]\n\tfnstsw %[status]\n\tfldcw %[saved]"
               : [result] "=m"(s.value), [status] "=m"(s.status), [saved] "=m"(saved)
               : [a] "m"(a), [control] "m"(control)
               : "st", "memory");
  return s;
}

Store<std::int16_t> fistps(long double a) {
  Store<std::int16_t> s{};
  std::uint16_t saved = 0;
  const std::uint16_t control = maskedControl;
  asm volatile("fnstcw %[saved]\n\tfldcw %[control]\n\tfldt %[a]\n\tfnclex\n\t"
               "fistps %[result]\n\tfnstsw %[status]\n\tfldcw %[saved]"
               : [result] "=m"(s.value), [status] "=m"(s.status), [saved] "=m"(saved)
               : [a] "m"(a), [control] "m"(control)
               : "st", "memory");
  return s;
}

// FCOMPP of a with b; the status word carries both the flags and the condition bits.
std::uint16_t fcompp(long double a, long double b) {
  std::uint16_t status = 0;
  std::uint16_t saved = 0;
  const std::uint16_t control = maskedControl;
  asm volatile("fnstcw %[saved]\n\tfldcw %[control]\n\tfldt %[b]\n\tfldt %[a]\n\tfnclex\n\t"
               "fcompp\n\tfnstsw %[status]\n\tfldcw %[saved]"
               : [status] "=m"(status), [saved] "=m"(saved)
               : [a] "m"(a), [b] "m"(b), [control] "m"(control)
               : "st", "st(1)", "memory");
  return status;
}

long double checked(Step step, bool squareRoot = false) {
  raiseForFlags(step.status, squareRoot);
  return step.value;
}

// ---------------------------------------------------------------------------------------------
// The logarithm and the power, step by step, from their definitions.

// ln x = ln 2 * log2 x in one FYL2X step, for a positive normal x only.
long double naturalLog(long double x) {
  if (fxam(x) != x87::classNormal) throw RunTimeError{5};
  return checked(fyl2x(checked(fldln2()), x));
}

// 2^z, negated when the result is to be negative.
long double twoToThe(long double z, bool negativeResult) {
  const Operand bits = toOperand(z);
  const int field = bits.exponentField();
  // Telling the sign of a NaN is a comparison with a NaN: an invalid operation.
  if ((fxam(z) & x87::classMask) == x87::classNaN) throw RunTimeError{6};
  if (field == 0) return negativeResult ? -1.0L : 1.0L;
  if (field >= exponentBias + 14) {  // |z| >= 16384
    if (!bits.negative()) throw RunTimeError{6};
    return 0.0L;
  }
  const long double a = toReal(withSign(bits, false));
  const long double f = checked(fpremComplete(a, 1.0L));
  const long double h = checked(fscale(f, -1.0L));
  const long double g = checked(f2xm1(h));
  const long double m = checked(fsub(-1.0L, g));
  long double t = checked(fmul(m, m));
  if (field >= exponentBias) t = checked(fscale(t, a));
  if (bits.negative()) t = checked(fdiv(1.0L, t));
  return negativeResult ? toReal(withSign(toOperand(t), !toOperand(t).negative())) : t;
}

// 0^y: 1 for y = +0, 0 for any other positive y; a negative, infinite or NaN y is illegal.
long double powerOfZero(long double y) {
  const std::uint16_t kind = fxam(y);
  const std::uint16_t cls = kind & x87::classMask;
  if ((kind & x87::signBit) || cls == x87::classInfinity || cls == x87::classNaN) throw RunTimeError{5};
  return cls == x87::classZero ? 1.0L : 0.0L;
}

// The base is classified by FXAM: -0 counts as zero, and a non-canonical base goes by its sign
// to FYL2X, which finds it invalid.
long double power(long double x, long double y) {
  const std::uint16_t kind = fxam(x);
  if ((kind & x87::classMask) == x87::classZero) return powerOfZero(y);
  bool negativeResult = false;
  if (kind & x87::signBit) {
    const Operand exponent = toOperand(y);
    if (exponent.exponentField() == 0) return 1.0L;
    const int e = exponent.exponentField() - exponentBias;
    if (e < 0 || e >= 64) throw RunTimeError{5};
    const int fractionBits = 63 - e;
    if (fractionBits > 0 && (exponent.significand << (64 - fractionBits)) != 0) throw RunTimeError{5};
    negativeResult = ((exponent.significand >> fractionBits) & 1) != 0;
    x = toReal(withSign(toOperand(x), false));
  }
  return twoToThe(checked(fyl2x(y, x)), negativeResult);
}

// ---------------------------------------------------------------------------------------------
// One probe line and the answer the unit gives for it.

struct Case {
  std::string operation;
  std::vector<Operand> operands;

  std::string line() const {
    std::string text = operation;
    for (const Operand& v : operands) text += ' ' + hexOf(v);
    return text;
  }
};

std::string valueAnswer(long double r) { return hexOf(toOperand(r)); }

std::string comparisonAnswer(long double a, long double b) {
  const std::uint16_t status = fcompp(a, b);
  raiseForFlags(status);
  if (status & x87::conditionC3) return "eq";
  return (status & x87::conditionC0) ? "lt" : "gt";
}

bool negativeNumber(const Operand& x) {
  if (!x.negative()) return false;
  if (x.exponentField() == 0x7FFF) return x.significand == (std::uint64_t{1} << 63);
  return x.exponentField() == 0 || (x.significand >> 63) != 0;
}

std::string computeAnswer(const Case& c) {
  const long double a = toReal(c.operands.at(0));
  const long double b = c.operands.size() > 1 ? toReal(c.operands[1]) : 0.0L;
  const std::string& op = c.operation;
  if (op == "add") return valueAnswer(checked(fadd(a, b)));
  if (op == "sub") return valueAnswer(checked(fsub(a, b)));
  if (op == "mul") return valueAnswer(checked(fmul(a, b)));
  if (op == "div") return valueAnswer(checked(fdiv(a, b)));
  // Only a negative number is "Illegal function call"; a NaN or an unsupported encoding is an
  // invalid operation like any other.
  if (op == "sqrt") return valueAnswer(checked(fsqrt(a), negativeNumber(c.operands.at(0))));
  if (op == "ln") return valueAnswer(naturalLog(a));
  if (op == "pow") return valueAnswer(power(a, b));
  if (op == "floor") return valueAnswer(checked(frndintDown(a)));
  if (op == "frndint") return valueAnswer(checked(frndint(a)));
  if (op == "fprem") return valueAnswer(checked(fpremComplete(a, b)));
  if (op == "fscale") return valueAnswer(checked(fscale(a, b)));
  if (op == "f2xm1") return valueAnswer(checked(f2xm1(a)));
  if (op == "fyl2x") return valueAnswer(checked(fyl2x(a, b)));
  if (op == "cmp") return comparisonAnswer(a, b);
  if (op == "round") {
    const auto s = fistps(a);
    raiseForFlags(s.status);
    return std::to_string(s.value);
  }
  if (op == "single") {
    const auto s = fstps(a);
    raiseForFlags(s.status);
    return hexDigits(s.value, 8);
  }
  if (op == "double") {
    const auto s = fstpl(a);
    raiseForFlags(s.status);
    return hexDigits(s.value, 16);
  }
  return "no oracle for " + op;
}

std::string oracleAnswer(const Case& c) {
  try {
    return computeAnswer(c);
  } catch (const RunTimeError& e) {
    return "error " + std::to_string(e.number);
  }
}

// ---------------------------------------------------------------------------------------------
// The operands: special values, random bit patterns and random moderate values.

Operand bitsOf(std::uint16_t signExponent, std::uint64_t significand) { return {signExponent, significand}; }

std::vector<Operand> specialValues() {
  const std::vector<Operand> magnitudes = {
      bitsOf(0x0000, 0),                       // zero
      bitsOf(0x0000, 1),                       // smallest denormal
      bitsOf(0x0000, 0x7FFFFFFFFFFFFFFF),      // largest denormal
      bitsOf(0x0000, 0x8000000000000001),      // pseudo-denormal
      bitsOf(0x0001, integerBit),              // smallest normal
      bitsOf(0x7FFE, 0xFFFFFFFFFFFFFFFF),      // largest finite
      bitsOf(0x7FFF, integerBit),              // infinity
      bitsOf(0x7FFF, 0xC000000000000000),      // quiet NaN
      bitsOf(0x7FFF, 0xC000000000012345),      // quiet NaN with a payload
      bitsOf(0x7FFF, 0x8000000000000001),      // signalling NaN
      bitsOf(0x7FFF, 0xA000000000000000),      // signalling NaN
      bitsOf(0x7FFF, 0x0000000000000000),      // pseudo-infinity
      bitsOf(0x7FFF, 0x4000000000000000),      // pseudo-NaN
      bitsOf(0x3FFF, 0x4000000000000000),      // unnormal
      bitsOf(0x4005, 0),                       // unnormal with a zero significand
      bitsOf(0x3FFF, integerBit),              // 1
      bitsOf(0x3FFF, integerBit | 1),          // 1 + 2^-63
      bitsOf(0x3FFE, integerBit),              // 0.5
      bitsOf(0x3FFE, 0xFFFFFFFFFFFFFFFF),      // just below 1
      bitsOf(0x4000, integerBit),              // 2
      bitsOf(0x4000, 0xA000000000000000),      // 2.5
      bitsOf(0x4000, 0xE000000000000000),      // 3.5
      bitsOf(0x3FFF, 0xC000000000000000),      // 1.5
      bitsOf(0x4000, 0xC000000000000000),      // 3
      bitsOf(0x4002, 0x8000000000000000),      // 8
      bitsOf(0x4005, 0xC800000000000000),      // 100
      bitsOf(0x400D, integerBit),              // 16384
      bitsOf(0x400C, 0xFFF8000000000000),      // 16383
      bitsOf(0x400D, 0xFFFE000000000000),      // 32767
      bitsOf(0x400D, 0xFFFF000000000000),      // 32767.5
      bitsOf(0x400E, integerBit),              // 32768
      bitsOf(0x400E, 0x8000800000000000),      // 32768.5
      bitsOf(0x403E, integerBit),              // 2^63
      bitsOf(0x403E, 0xFFFFFFFFFFFFFFFF),      // 2^64 - 1
      bitsOf(0x403F, integerBit),              // 2^64
      bitsOf(0x403F, integerBit | 1),          // 2^64 + 2
      bitsOf(0x43FE, 0xFFFFFFFFFFFFF800),      // largest double
      bitsOf(0x43FE, 0xFFFFFFFFFFFFFC00),      // halfway above the largest double
      bitsOf(0x407E, 0xFFFFFF0000000000),      // largest single
      bitsOf(0x407E, 0xFFFFFF8000000000),      // halfway above the largest single
      bitsOf(0x3BCD, integerBit),              // smallest double denormal
      bitsOf(0x3BCC, integerBit),              // half of it
      bitsOf(0x3FFE, 0xB17217F7D1CF79AC),      // near ln 2
      bitsOf(0x3FFE, 0xB168720000000000),      // 0.693 as a single
  };
  std::vector<Operand> values;
  for (const Operand& v : magnitudes) {
    values.push_back(v);
    values.push_back(withSign(v, true));
  }
  return values;
}

// The values every two-operand operation meets in every pairing.
std::vector<Operand> pairingValues() {
  std::vector<Operand> values;
  for (const Operand& v : std::vector<Operand>{
           bitsOf(0x0000, 0), bitsOf(0x0000, 1), bitsOf(0x0001, integerBit), bitsOf(0x7FFE, 0xFFFFFFFFFFFFFFFF),
           bitsOf(0x7FFF, integerBit), bitsOf(0x7FFF, 0xC000000000000000), bitsOf(0x7FFF, 0x8000000000000001),
           bitsOf(0x3FFF, 0x4000000000000000), bitsOf(0x3FFF, integerBit), bitsOf(0x4000, 0xA000000000000000),
           bitsOf(0x4000, 0xC000000000000000), bitsOf(0x403E, integerBit)}) {
    values.push_back(v);
    values.push_back(withSign(v, true));
  }
  return values;
}

class OperandSource {
 public:
  explicit OperandSource(std::uint32_t seed) : random_(seed), specials_(specialValues()) {}

  // Any 80 bits: mostly huge or tiny magnitudes, half of them non-canonical.
  Operand anyBits() { return bitsOf(static_cast<std::uint16_t>(random_()), random_()); }

  // A normal value of random sign with a binary exponent in [low, high].
  Operand moderate(int low, int high, bool allowNegative = true) {
    std::uniform_int_distribution<int> exponent(low, high);
    const bool negative = allowNegative && (random_() & 1);
    return withSign(bitsOf(static_cast<std::uint16_t>(exponentBias + exponent(random_)), random_() | integerBit), negative);
  }

  // A whole number of up to 20 bits, of random sign.
  Operand whole() {
    std::uniform_int_distribution<std::int32_t> value(-(1 << 20), 1 << 20);
    return toOperand(static_cast<long double>(value(random_)));
  }

  Operand special() { return specials_[std::uniform_int_distribution<std::size_t>(0, specials_.size() - 1)(random_)]; }

  // The mix for an operation with no domain of its own.
  Operand mixed() {
    switch (random_() % 6) {
      case 0:
      case 1: return anyBits();
      case 2:
      case 3: return moderate(-70, 70);
      case 4: return whole();
      default: return special();
    }
  }

  // Operands that reach the operation's main path often, besides the mix.
  std::vector<Operand> operandsFor(const std::string& op) {
    const bool shaped = (random_() % 3) != 0;
    if (op == "pow" && shaped) {
      if (random_() & 1) return {moderate(-8, 8, false), moderate(-6, 6)};
      return {moderate(-8, 8, false), whole()};
    }
    if (op == "pow" && (random_() & 1)) {
      // A negative base: whole exponents, and the limits of the whole-number test among the specials.
      return {withSign(moderate(-4, 4), true), (random_() % 4) == 0 ? special() : whole()};
    }
    if (op == "ln" && shaped) return {moderate(-100, 100, false)};
    if (op == "f2xm1" && shaped) return {moderate(-40, 0)};
    if (op == "round" && shaped) return {moderate(-2, 16)};
    if (op == "fscale" && shaped) return {moderate(-70, 70), whole()};
    if (op == "fprem" && shaped) return {moderate(-10, 200), moderate(-10, 10)};
    if (op == "fyl2x" && shaped) return {moderate(-20, 20), moderate(-20, 20, false)};
    if (op == "single" && shaped) return {moderate(-160, 130)};  // about the single range and its denormals
    if (op == "double" && shaped) return {moderate(-1090, 1030)};
    const int arity = arityOf(op);
    std::vector<Operand> operands;
    for (int i = 0; i < arity; ++i) operands.push_back(mixed());
    return operands;
  }

  static int arityOf(const std::string& op) {
    for (const char* unary : {"sqrt", "ln", "floor", "frndint", "f2xm1", "round", "single", "double"}) {
      if (op == unary) return 1;
    }
    return 2;
  }

 private:
  std::mt19937_64 random_;
  std::vector<Operand> specials_;
};

const std::vector<std::string> operations = {"add",     "sub",   "mul",   "div",   "sqrt",  "ln",
                                             "pow",     "floor", "frndint", "fprem", "fscale", "f2xm1",
                                             "fyl2x",   "round", "cmp",   "single", "double"};

constexpr std::size_t caseCount = 10000;

// Every special value through every operation (in pairs for two operands), then random
// operands, the operations taking turns, up to the full count.
std::vector<Case> buildCases() {
  std::vector<Case> cases;
  const std::vector<Operand> specials = specialValues();
  const std::vector<Operand> pairing = pairingValues();
  for (const std::string& op : operations) {
    if (OperandSource::arityOf(op) == 1) {
      for (const Operand& v : specials) cases.push_back({op, {v}});
    } else {
      for (const Operand& a : pairing) {
        for (const Operand& b : pairing) cases.push_back({op, {a, b}});
      }
    }
  }
  OperandSource source(20261223);
  for (std::size_t i = 0; cases.size() < caseCount; ++i) {
    const std::string& op = operations[i % operations.size()];
    cases.push_back({op, source.operandsFor(op)});
  }
  return cases;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------

// The masked instructions themselves, on cases whose answers are known: the order of the error
// checks, the domains of the logarithm and the power, and results of each step list's branches.
TEST(X87Oracle, GivesTheKnownAnswers) {
  const Operand zero = bitsOf(0x0000, 0), minusZero = bitsOf(0x8000, 0), one = bitsOf(0x3FFF, integerBit),
                minusOne = bitsOf(0xBFFF, integerBit), two = bitsOf(0x4000, integerBit),
                minusTwo = bitsOf(0xC000, integerBit), three = bitsOf(0x4000, 0xC000000000000000),
                half = bitsOf(0x3FFE, integerBit), minusEight = bitsOf(0xC002, integerBit),
                oneAndHalf = bitsOf(0x3FFF, 0xC000000000000000), quietNaN = bitsOf(0x7FFF, 0xC000000000000000),
                infinity = bitsOf(0x7FFF, integerBit), big = bitsOf(0x7FFE, 0xFFFFFFFFFFFFFFFF),
                twoTo14 = bitsOf(0x400D, integerBit), twoTo10 = bitsOf(0x4009, integerBit);
  const struct {
    Case input;
    const char* answer;
  } known[] = {
      {{"div", {one, zero}}, "error 11"},
      {{"div", {zero, zero}}, "error 6"},
      {{"div", {infinity, zero}}, "7fff8000000000000000"},
      {{"mul", {big, two}}, "error 6"},
      {{"sub", {three, one}}, "40008000000000000000"},
      {{"sqrt", {minusOne}}, "error 5"},
      {{"sqrt", {minusZero}}, "80000000000000000000"},
      {{"ln", {one}}, "00000000000000000000"},
      {{"ln", {zero}}, "error 5"},
      {{"ln", {minusOne}}, "error 5"},
      {{"pow", {zero, zero}}, "3fff8000000000000000"},
      {{"pow", {zero, two}}, "00000000000000000000"},
      {{"pow", {zero, minusOne}}, "error 5"},
      {{"pow", {minusTwo, three}}, "c0028000000000000000"},
      {{"pow", {minusTwo, two}}, "40018000000000000000"},
      {{"pow", {minusTwo, zero}}, "3fff8000000000000000"},
      {{"pow", {minusTwo, half}}, "error 5"},
      {{"pow", {minusEight, oneAndHalf}}, "error 5"},
      {{"pow", {two, twoTo14}}, "error 6"},
      {{"pow", {two, withSign(twoTo14, true)}}, "00000000000000000000"},
      {{"pow", {two, twoTo10}}, "43ff8000000000000000"},
      {{"pow", {two, quietNaN}}, "error 6"},
      {{"double", {bitsOf(0x43FF, integerBit)}}, "error 6"},
      {{"floor", {withSign(oneAndHalf, true)}}, "c0008000000000000000"},
      {{"round", {bitsOf(0x4000, 0xA000000000000000)}}, "2"},
      {{"round", {bitsOf(0x400D, 0xFFFF000000000000)}}, "error 6"},
      {{"round", {bitsOf(0xC00E, 0x8000800000000000)}}, "-32768"},
      {{"round", {bitsOf(0xC00E, 0x800099999999999A)}}, "error 6"},
      {{"cmp", {minusZero, zero}}, "eq"},
      {{"cmp", {one, bitsOf(0x3FFF, integerBit | 1)}}, "lt"},
      {{"cmp", {quietNaN, one}}, "error 6"},
  };
  for (const auto& k : known) EXPECT_EQ(oracleAnswer(k.input), k.answer) << k.input.line();
}

TEST(X87Differential, ProbeMatchesTheUnitBitForBit) {
  const std::vector<Case> cases = buildCases();
  std::string input;
  for (const Case& c : cases) input += c.line() + '\n';

  const auto result = calcmeter::testing::runProgram(CALCMETER_ENGINE_PROBE, {"--path", "x87"}, {}, input);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const std::vector<std::string> answers = linesOf(result.output);
  ASSERT_EQ(answers.size(), cases.size());

  int mismatches = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string expected = oracleAnswer(cases[i]);
    if (answers[i] == expected) continue;
    if (++mismatches <= 25) {
      ADD_FAILURE() << cases[i].line() << "\n  probe:  " << answers[i] << "\n  unit:   " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0) << "lines that differ, of " << cases.size();
}

}  // namespace

#endif
