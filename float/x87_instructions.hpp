#pragma once
// Single x87 instructions as inline functions. The operands live on the unit's register stack;
// the constraints tell the compiler which registers each instruction reads, writes and pops,
// so chains of them compile to the bare instruction sequence with nothing in between.
#include <cstdint>

#include "float/x87_status.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define CALCMETER_HAS_X87 1

namespace calcmeter::x87 {

// Keeps the compiler from folding an operation whose trap must happen at run time.
inline long double opaque(long double x) {
  asm("" : "+t"(x));
  return x;
}

// FXAM: the class and sign of x in the condition bits.
inline std::uint16_t examine(long double x) {
  std::uint16_t status;
  asm("fxam\n\tfnstsw %0" : "=a"(status) : "t"(x));
  return status & conditionMask;
}

inline long double loadLn2() {
  long double r;
  asm("fldln2" : "=t"(r));
  return r;
}

inline long double squareRoot(long double x) {
  long double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// FYL2X: y * log2(x).
inline long double yLog2X(long double y, long double x) {
  long double r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}

// F2XM1: 2^x - 1, for -1 <= x <= 1.
inline long double twoToXMinus1(long double x) {
  long double r;
  asm("f2xm1" : "=t"(r) : "0"(x));
  return r;
}

// FSCALE: x * 2^trunc(s).
inline long double scale(long double x, long double s) {
  long double r;
  asm("fscale" : "=t"(r) : "0"(x), "u"(s));
  return r;
}

// FPREM, repeated until complete (C2 clear): the exact remainder of a by b, truncating.
inline long double partialRemainder(long double a, long double b) {
  long double r;
  asm("1:\n\t"
      "fprem\n\t"
      "fnstsw %%ax\n\t"
      "testb $4, %%ah\n\t"
      "jnz 1b"
      : "=t"(r)
      : "0"(a), "u"(b)
      : "ax", "cc");
  return r;
}

// FRNDINT under the rounding direction in force.
inline long double roundToWhole(long double x) {
  long double r;
  asm("frndint" : "=t"(r) : "0"(x));
  return r;
}

// FRNDINT with the rounding direction switched towards minus infinity for this one step.
inline long double roundDown(long double x) {
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  const std::uint16_t down = static_cast<std::uint16_t>((control & ~0x0C00) | 0x0400);
  long double r;
  asm volatile("fldcw %1\n\tfrndint\n\tfldcw %2" : "=t"(r) : "m"(down), "m"(control), "0"(x));
  return r;
}

// Stores end with FWAIT, so a trap of the store itself, or of any operation before it, is
// taken inside the statement that stores.
inline float storeSingle(long double x) {
  float v;
  asm volatile("fstps %0\n\tfwait" : "=m"(v) : "t"(x) : "st");
  return v;
}

inline double storeDouble(long double x) {
  double v;
  asm volatile("fstpl %0\n\tfwait" : "=m"(v) : "t"(x) : "st");
  return v;
}

// FISTP to a 16-bit integer under the standing rounding (to nearest, ties to even).
inline std::int16_t storeInteger(long double x) {
  std::int16_t v;
  asm volatile("fistps %0\n\tfwait" : "=m"(v) : "t"(x) : "st");
  return v;
}

// FCOMPP of left with right: C0 set when left is below, C3 when they are equal.
inline std::uint16_t compareAndPop(long double left, long double right) {
  std::uint16_t status;
  asm volatile("fcompp\n\tfnstsw %0\n\tfwait" : "=a"(status) : "t"(left), "u"(right) : "st", "st(1)");
  return status & conditionMask;
}

inline void loadControlWord(std::uint16_t control) { asm volatile("fldcw %0" : : "m"(control)); }

inline std::uint16_t controlWord() {
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

inline std::uint16_t statusWord() {
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=a"(status));
  return status;
}

// FNINIT: empty register stack, flags clear, the power-on control word.
inline void initialise() { asm volatile("fninit"); }

}  // namespace calcmeter::x87

#endif
