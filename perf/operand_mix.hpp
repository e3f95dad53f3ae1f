#pragma once
// The benchmarks' mixed regime: operand pairs where half the operands are normal numbers and the
// rest denormals, zeros, infinities and quiet NaNs, in random order, so that an operation's cost
// with such operands shows beside its cost with normal ones. A pair is kept only when the
// operation raises no trapped condition with it (invalid operation, division by zero, overflow):
// the engine's paths stop at those, and a benchmark must run on.
#include <cstdint>
#include <utility>
#include <vector>

#include "float/extended.hpp"
#include "float/operand_source.hpp"

namespace calcmeter {

enum class MixedOperation { add, subtract, multiply, divide, squareRoot };

enum class OperandClass { normal, denormal, zero, infinity, nan };

inline OperandClass classOf(Extended x) {
  const int field = x.exponentField();
  if (field == Extended::maxExponentField) return (x.significand << 1) == 0 ? OperandClass::infinity : OperandClass::nan;
  if (field == 0) return x.significand == 0 ? OperandClass::zero : OperandClass::denormal;
  return OperandClass::normal;
}

// A normal operand with the given sign word, its exponent within 2^+-30, as the kernel's values are.
inline Extended normalOperand(OperandSource& s, std::uint16_t sign) {
  return {(std::uint64_t{1} << 63) | (s.bits() >> 1), static_cast<std::uint16_t>(sign | (Extended::exponentBias + s.between(-30, 30)))};
}

// How a regime draws each operand's class: all normal; mixed, normal half of the time, else a
// denormal (two tenths), a zero, an infinity or a quiet NaN (a tenth each); or all of one other
// class, the cost of that class alone (the two-operand operations take such pairs from
// classPairs below, normal operands beside that class).
struct ClassDraw {
  enum class Kind { normal, mixed, one };
  Kind kind = Kind::normal;
  OperandClass only = OperandClass::normal;

  OperandClass next(OperandSource& s) const {
    using enum OperandClass;
    static constexpr OperandClass mixedByDraw[10] = {denormal, denormal, zero, infinity, nan, normal, normal, normal, normal, normal};
    switch (kind) {
      case Kind::normal: return normal;
      case Kind::mixed: return mixedByDraw[s.between(0, 9)];
      case Kind::one: return only;
    }
    return normal;
  }
};

// One operand of the class the draw gives (normal ones with exponents within 2^+-30), either sign.
inline Extended drawnOperand(OperandSource& s, ClassDraw draw) {
  const bool negative = s.chance(2);
  const auto sign = static_cast<std::uint16_t>(negative ? 0x8000 : 0);
  switch (draw.next(s)) {
    case OperandClass::denormal: return {(s.bits() >> 1) | 1, sign};
    case OperandClass::zero: return {0, sign};
    case OperandClass::infinity: return {std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case OperandClass::nan: return {(std::uint64_t{3} << 62) | (s.bits() >> 2), static_cast<std::uint16_t>(sign | 0x7FFF)};
    case OperandClass::normal: break;
  }
  return normalOperand(s, sign);
}

// One operand of the mixed regime.
inline Extended mixedOperand(OperandSource& s) { return drawnOperand(s, {ClassDraw::Kind::mixed}); }

// Whether the operation on a and b (b unused by the square root) raises no trapped condition.
inline bool raisesNoTrap(MixedOperation operation, Extended a, Extended b) {
  const OperandClass ca = classOf(a);
  const OperandClass cb = classOf(b);
  if (ca == OperandClass::nan || (operation != MixedOperation::squareRoot && cb == OperandClass::nan)) return true;
  switch (operation) {
    case MixedOperation::add:
      return !(ca == OperandClass::infinity && cb == OperandClass::infinity && a.negative() != b.negative());
    case MixedOperation::subtract:
      return !(ca == OperandClass::infinity && cb == OperandClass::infinity && a.negative() == b.negative());
    case MixedOperation::multiply:
      return !((ca == OperandClass::zero && cb == OperandClass::infinity) || (ca == OperandClass::infinity && cb == OperandClass::zero));
    case MixedOperation::divide:
      // No division by zero, no 0/0 or inf/inf, and no normal over a denormal (it overflows).
      return cb != OperandClass::zero && !(ca == OperandClass::infinity && cb == OperandClass::infinity) &&
             !(ca == OperandClass::normal && cb == OperandClass::denormal);
    case MixedOperation::squareRoot: return !a.negative() || ca == OperandClass::zero;
  }
  return false;
}

// `count` pairs for the operation from the mixed regime, the same for every path (one seed).
inline std::vector<std::pair<Extended, Extended>> mixedPairs(MixedOperation operation, std::size_t count, std::uint64_t seed = 7) {
  OperandSource s(seed);
  std::vector<std::pair<Extended, Extended>> pairs;
  pairs.reserve(count);
  while (pairs.size() < count) {
    const Extended a = mixedOperand(s);
    const Extended b = mixedOperand(s);
    if (raisesNoTrap(operation, a, b)) pairs.emplace_back(a, b);
  }
  return pairs;
}

// `count` pairs for the operation in which every operand is normal or of the one class `only`,
// at least one of them of that class, in random order: the cost of that class alone.
inline std::vector<std::pair<Extended, Extended>> classPairs(MixedOperation operation, OperandClass only, std::size_t count,
                                                             std::uint64_t seed = 7) {
  OperandSource s(seed);
  std::vector<std::pair<Extended, Extended>> pairs;
  pairs.reserve(count);
  const auto fits = [only](Extended x) { return classOf(x) == only || classOf(x) == OperandClass::normal; };
  while (pairs.size() < count) {
    const Extended a = mixedOperand(s);
    const Extended b = operation == MixedOperation::squareRoot ? a : mixedOperand(s);
    if (fits(a) && fits(b) && (classOf(a) == only || classOf(b) == only) && raisesNoTrap(operation, a, b)) {
      pairs.emplace_back(a, b);
    }
  }
  return pairs;
}

}  // namespace calcmeter
