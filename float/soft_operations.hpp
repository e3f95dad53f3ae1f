#pragma once
// The emulation path's operations, each with the semantics of the x87 instruction it stands for,
// under the engine's control settings. Integer arithmetic only: these files are compiled so that
// the compiler may not use a floating-point register, and a test checks their object code.
#include <cstdint>
#include <optional>

#include "float/comparison.hpp"
#include "float/soft_ieee.hpp"
#include "float/soft_real.hpp"

namespace calcmeter {

// Rounds value = m * 2^(exponent - 16383 - 127), m with its top bit (bit 127) set, once to a
// 64-bit significand to nearest, ties to even, with gradual underflow; sets the flags and traps
// overflow. The one place where results are rounded.
SoftReal softRoundPack(bool negative, std::int32_t exponent, soft::u128 m);

// Loads (exact) and stores (rounded) take and give the IEEE bit patterns (soft_ieee.hpp).
SoftReal softLoadInteger(std::int16_t value);
std::int16_t softStoreInteger(const SoftReal& x);  // FISTP, rounding to nearest

// The operations on the kernel's chain take their operands by value: a SoftReal is passed in two
// registers then, where a reference made each result go through memory between two operations.
SoftReal softAdd(SoftReal a, SoftReal b);
SoftReal softSubtract(SoftReal a, SoftReal b);
SoftReal softMultiply(SoftReal a, SoftReal b);
SoftReal softDivide(SoftReal a, SoftReal b);
SoftReal softSquareRoot(const SoftReal& x);
// The same operations taken and given in the 10-byte format, for callers that hold their values
// packed, as in memory: the results and flags are the unpacked forms' exactly.
Extended softAddExtended(Extended a, Extended b);
Extended softSubtractExtended(Extended a, Extended b);
Extended softMultiplyExtended(Extended a, Extended b);
Extended softDivideExtended(Extended a, Extended b);
Extended softSquareRootExtended(Extended x);
inline SoftReal softNegate(SoftReal x) {
  x.negative = !x.negative;
  return x;
}

// FCOM: less, equal or greater; unordered operands are an invalid operation.
Comparison softCompare(const SoftReal& left, const SoftReal& right);

// FXAM: the condition bits C3, C2, C1, C0 as the unit leaves them in its status word.
std::uint16_t softExamine(const SoftReal& x);

// FRNDINT in the direction given: to nearest as the engine's control settings stand, down for
// the floor.
SoftReal softRoundToWhole(const SoftReal& x, SoftRounding direction = SoftRounding::nearest);
SoftReal softPartialRemainder(SoftReal a, SoftReal b);  // FPREM to completion
SoftReal softScale(SoftReal x, SoftReal s);                // FSCALE: x * 2^trunc(s)
SoftReal softYLog2X(const SoftReal& y, const SoftReal& x);       // FYL2X, correctly rounded
SoftReal softTwoToXMinus1(const SoftReal& x);                    // F2XM1, correctly rounded

// FLDLN2: ln 2 rounded to nearest, as the unit's constant under rounding to nearest; inline, so
// that the logarithm's step list passes a constant.
constexpr SoftReal softLoadLn2() { return {0xB17217F7D1CF79ACULL, soft::bias - 1, false, SoftClass::normal}; }

// Builds the constants of FYL2X and F2XM1 (about a millisecond), so that the first use
// does not have to: the engine calls it when it prepares this path, before anything is timed.
void softPrepareSteps();

// How many FYL2X and F2XM1 results needed the wider evaluation since the start: a cheap count of
// the rare cases that 128 fraction bits cannot round with certainty.
std::uint64_t softWideEvaluations();

// The wider evaluation alone, for finite non-zero operands inside the steps' domains (positive x
// other than 1 for FYL2X, |x| < 1 for F2XM1): what the hard cases get, to test it on every kind of argument.
SoftReal softYLog2XWide(const SoftReal& y, const SoftReal& x);
SoftReal softTwoToXMinus1Wide(const SoftReal& x);

// The fast evaluations before their rounding, for the same operands. Their error bounds decide
// when the wider evaluation must be taken, and the tests measure them.
// FYL2X's logarithm before the product with y: |log2 x| = mantissa * 2^(exponent - 16383 - 127),
// the mantissa's top bit set.
struct SoftQuickLogarithm {
  bool negative;
  std::int32_t exponent;
  __extension__ unsigned __int128 mantissa;
};
SoftQuickLogarithm softLog2Quick(const SoftReal& x);
// F2XM1's value: value * 2^(power - 125).
struct SoftQuickValue {
  __extension__ __int128 value;
  std::int32_t power;
};
SoftQuickValue softTwoToXMinus1Quick(const SoftReal& x);
// The fast values' rounding of mantissa * 2^(exponent - 16383 - 127), the mantissa's top bit set
// and exponent at least 1: the rounded result, or nothing when the mantissa lies so close to a
// rounding midpoint that the fast evaluations' error bound cannot tell its side.
std::optional<SoftReal> softRoundFastValue(bool negative, std::int32_t exponent, soft::u128 mantissa);

}  // namespace calcmeter
