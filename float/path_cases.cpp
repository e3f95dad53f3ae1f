/*
 * Draws operands for comparing the two engine paths, steering each operation towards ranges where
 * its result changes character. operandsFor picks a recipe by operation, while the two step
 * functions keep their arguments inside the domains of FYL2X and F2XM1. Randomness comes only from
 * the caller's OperandSource, whose state advances with the draws, so a case depends on the seed
 * and on what was drawn before it.
 */
#include "float/path_cases.hpp"

#include <algorithm>

namespace calcmeter {
namespace {

constexpr int bias = Extended::exponentBias;

struct NameAndArity {
  std::string_view name;
  int operands;
};

// Indexed by the enum's value, so the rows must keep PathOperation's order; a misplaced row gives
// an operation the wrong name and arity.
constexpr NameAndArity operationTable[] = {
    {"add", 2},    {"sub", 2},    {"mul", 2},        {"div", 2},        {"sqrt", 1},   {"floor", 1},
    {"frndint", 1}, {"fprem", 2}, {"fscale", 2},     {"round", 1},      {"cmp", 2},    {"single", 1},
    {"double", 1}, {"loadSingle", 1}, {"loadDouble", 1}, {"fyl2x", 2},  {"f2xm1", 1},  {"ln", 1},
    {"pow", 2},
};

}  // namespace

std::string_view operationName(PathOperation op) { return operationTable[static_cast<int>(op)].name; }
int operandCount(PathOperation op) { return operationTable[static_cast<int>(op)].operands; }

std::pair<Extended, Extended> operandsFor(PathOperation op, OperandSource& s) {
  using Op = PathOperation;
  switch (op) {
    case Op::add:
    case Op::subtract: {
      const Extended a = s.any();
      return {a, s.chance(2) ? s.near(a) : s.any()};
    }
    case Op::multiply:
    case Op::divide: {
      const Extended a = s.any();
      if (!s.chance(3)) return {a, s.any()};
      // The result's exponent at an overflow or underflow boundary of the format.
      const int target = s.chance(2) ? s.between(-70, 3) : 0x7FFE + s.between(-2, 2);
      // A product's field is about the sum of both fields less the bias, a quotient's their
      // difference plus the bias, solved here for the second operand. With a first field of 16384
      // and a target of 32766, multiply needs 32766 - 16384 + 16383 = 32765.
      const int field = op == Op::multiply ? target - a.exponentField() + bias : a.exponentField() - target + bias;
      return {a, OperandSource::make(s.chance(2), std::clamp(field, 0, 0x7FFE), s.fraction())};
    }
    case Op::floorOf:
    case Op::roundToWhole:
      return {s.chance(2) ? s.within(bias - 3, bias + 66) : s.any(), {}};
    case Op::partialRemainder: {
      const Extended a = s.finite();
      return {a, s.chance(2) ? s.near(a) : s.within(0, a.exponentField())};
    }
    case Op::scale:
      return {s.any(), s.chance(4) ? s.any() : s.within(bias - 2, bias + 15)};
    case Op::roundToInteger:
      // The weighted range runs from 1/8 to just under 2^17 in magnitude, on both sides of the
      // 16-bit integer's limits.
      return {s.chance(4) ? s.any() : s.within(bias - 3, bias + 16), {}};
    case Op::compare: {
      const Extended a = s.any();
      Extended b = s.chance(3) ? a : s.near(a);
      if (s.chance(4)) b.signExponent ^= 0x8000;
      return {a, b};
    }
    case Op::loadSingle: {
      const auto bits = s.chance(2) ? s.bits()
                                    : (s.bits() & 0x807FFFFF) | (static_cast<std::uint64_t>(s.chance(2) ? s.between(0, 2) : s.between(252, 255)) << 23);
      // The raw bits travel in the significand, from which runOperation rebuilds the float; the
      // zero beside them carries nothing.
      return {{bits & 0xFFFFFFFF, 0}, {}};
    }
    case Op::loadDouble: {
      const auto bits = s.chance(2) ? s.bits()
                                    : (s.bits() & 0x800FFFFFFFFFFFFFULL) | (static_cast<std::uint64_t>(s.chance(2) ? s.between(0, 2) : s.between(2044, 2047)) << 52);
      return {{bits, 0}, {}};
    }
    case Op::yLog2X: {
      Extended x = s.chance(3) ? s.within(bias - 1, bias) : s.any();
      if (s.chance(8)) x.signExponent &= 0x7FFF;
      return {s.chance(4) ? s.any() : s.within(bias - 70, bias + 70), x};
    }
    case Op::twoToXMinus1:
      return {s.chance(5) ? s.within(0, bias - 1) : s.within(bias - 70, bias - 1), {}};
    case Op::naturalLog: {
      Extended x = s.any();
      if (!s.chance(8)) x.signExponent &= 0x7FFF;
      return {x, {}};
    }
    case Op::power: {
      Extended base = s.chance(6) ? s.any() : s.within(bias - 30, bias + 30);
      if (!s.chance(4)) base.signExponent &= 0x7FFF;
      if (s.chance(4)) {
        // A whole exponent, for negative bases.
        const int e = s.between(0, 12);
        const std::uint64_t whole = (std::uint64_t{1} << e) | (s.bits() & ((std::uint64_t{1} << e) - 1));
        // The leading one moves to bit 63 and is masked off, because make sets it again: e = 2
        // with whole = 5 gives 1.25 * 2^2 = 5.
        return {base, OperandSource::make(s.chance(2), bias + e, (whole << (63 - e)) & ~(std::uint64_t{1} << 63))};
      }
      return {base, s.chance(6) ? s.any() : s.within(bias - 30, bias + 8)};
    }
    default:
      return {s.any(), {}};
  }
}

StepArguments yLog2XArguments(OperandSource& s) {
  Extended y = s.within(bias - 20, bias + 20);
  if (s.chance(4)) y = {0xB17217F7D1CF79ACULL, bias - 1};  // ln 2 as FLDLN2 loads it
  Extended x;
  switch (s.between(0, 2)) {
    case 0: x = s.within(bias - 1, bias); break;            // near 1, where log2 x is small
    case 1: x = s.within(bias - 100, bias + 100); break;
    default: x = s.within(0, 0x7FFE); break;
  }
  x.signExponent &= 0x7FFF;
  // The logarithm has a pole at zero, so a zero becomes the smallest denormal.
  if (x.exponentField() == 0 && x.significand == 0) x.significand = 1;
  return {y, x};
}

Extended twoToXMinus1Argument(OperandSource& s) {
  Extended x = s.chance(2) ? s.within(bias - 66, bias - 2) : s.within(bias - 70, bias - 1);
  if (s.chance(2)) x.signExponent &= 0x7FFF;  // the power's h is positive
  // Drawn afresh, so the sign is random again even where it was just cleared; the fields reach
  // down to the denormals.
  if (s.chance(50)) x = s.within(0, bias - 70);
  if (x.exponentField() == 0 && x.significand == 0) x.significand = 1;
  return x;
}

}  // namespace calcmeter
