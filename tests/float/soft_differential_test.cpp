// The emulation path against the x87 unit, operation by operation, in one process: the exact
// operations must give the same bits and the same errors; FYL2X and F2XM1 (and the logarithm and
// the power built on them) may differ in the last place only. CALCMETER_DIFFERENTIAL_CASES sets
// the number of cases per operation (a hundred thousand by default).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "runtime/error_landing.hpp"
#include "tests/float/soft_cases.hpp"

#ifdef CALCMETER_HAS_X87

namespace calcmeter {
namespace {

using testing::OperandSource;

enum class Op {
  add, subtract, multiply, divide, squareRoot, floorOf, roundToWhole, partialRemainder, scale,
  roundToInteger, compare, storeSingle, storeDouble, loadSingle, loadDouble,
  yLog2X, twoToXMinus1, naturalLog, power,
};

struct Outcome {
  int error = 0;
  Extended value{};
  std::uint64_t bits = 0;  // stores, integer rounding, comparison
};

template <class Path>
void resetPath() {
  if constexpr (std::is_same_v<Path, SoftPath>) {
    softReset();
  } else {
    resetEngine();
  }
}

template <class Path>
Outcome run(Op op, Extended a, Extended b) {
  Outcome out;
  const auto caught = catchRunTimeErrors([&] {
    using P = Path;
    const auto x = P::fromExtended(a);
    const auto y = P::fromExtended(b);
    switch (op) {
      case Op::add: out.value = P::toExtended(P::add(x, y)); break;
      case Op::subtract: out.value = P::toExtended(P::subtract(x, y)); break;
      case Op::multiply: out.value = P::toExtended(P::multiply(x, y)); break;
      case Op::divide: out.value = P::toExtended(P::divide(x, y)); break;
      case Op::squareRoot: out.value = P::toExtended(P::squareRoot(x)); break;
      case Op::floorOf: out.value = P::toExtended(P::floorOf(x)); break;
      case Op::roundToWhole: out.value = P::toExtended(P::roundToWhole(x)); break;
      case Op::partialRemainder: out.value = P::toExtended(P::partialRemainder(x, y)); break;
      case Op::scale: out.value = P::toExtended(P::scale(x, y)); break;
      case Op::roundToInteger: out.bits = static_cast<std::uint16_t>(P::roundToInteger(x)); break;
      case Op::compare: out.bits = static_cast<std::uint64_t>(P::compare(x, y)); break;
      case Op::storeSingle: out.bits = std::bit_cast<std::uint32_t>(P::storeSingle(x)); break;
      case Op::storeDouble: out.bits = std::bit_cast<std::uint64_t>(P::storeDouble(x)); break;
      case Op::loadSingle:
        out.value = P::toExtended(P::loadSingle(std::bit_cast<float>(static_cast<std::uint32_t>(a.significand))));
        break;
      case Op::loadDouble: out.value = P::toExtended(P::loadDouble(std::bit_cast<double>(a.significand))); break;
      case Op::yLog2X: out.value = P::toExtended(P::yLog2X(x, y)); break;
      case Op::twoToXMinus1: out.value = P::toExtended(P::twoToXMinus1(x)); break;
      case Op::naturalLog: out.value = P::toExtended(P::naturalLog(x)); break;
      case Op::power: out.value = P::toExtended(P::power(x, y)); break;
    }
  });
  if (caught) {
    out = Outcome{};
    out.error = caught->code & 0xFF;
    resetPath<Path>();
  }
  return out;
}

constexpr int bias = Extended::exponentBias;

// Operands for one case of an operation, aimed at what can go wrong in it.
std::pair<Extended, Extended> operandsFor(Op op, OperandSource& s) {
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
        return {base, OperandSource::make(s.chance(2), bias + e, (whole << (63 - e)) & ~(std::uint64_t{1} << 63))};
      }
      return {base, s.chance(6) ? s.any() : s.within(bias - 30, bias + 8)};
    }
    default:
      return {s.any(), {}};
  }
}

// Distance in units of the last place between two finite values (their places in the order of
// all finite values); huge when either is not finite and they differ.
std::int64_t placesApart(Extended a, Extended b) {
  if (a == b) return 0;
  if (a.exponentField() == 0x7FFF || b.exponentField() == 0x7FFF) return INT64_MAX;
  const auto magnitude = [](Extended v) {
    return (static_cast<soft::u128>(v.exponentField()) << 63) | (v.significand & ~(std::uint64_t{1} << 63));
  };
  const soft::u128 ma = magnitude(a);
  const soft::u128 mb = magnitude(b);
  const soft::u128 d = a.negative() != b.negative() ? ma + mb : (ma > mb ? ma - mb : mb - ma);
  return d > static_cast<soft::u128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(d);
}

// How far the paths may differ: the exact operations not at all; FYL2X and F2XM1 by the unit's
// last-place error. The power carries the last-place difference of its FYL2X step z = y log2 x
// into 2^z, where a change of z by one place (2^-63 |z|) changes the result by about |z| places;
// the steps after it add a few more.
std::int64_t allowedPlaces(Op op, Extended a, Extended b) {
  switch (op) {
    case Op::yLog2X:
    case Op::twoToXMinus1:
    case Op::naturalLog: return 1;
    case Op::power: {
      Extended z{};
      Extended base = a;
      base.signExponent &= 0x7FFF;
      const auto caught = catchRunTimeErrors([&] { z = softPack(softYLog2X(softUnpack(b), softUnpack(base))); });
      softReset();
      if (caught || z.exponentField() < bias) return 4;
      const int e = z.exponentField() - bias;  // |z| < 2^(e + 1)
      return 4 + (e >= 20 ? std::int64_t{3} << 21 : std::int64_t{3} << (e + 1));
    }
    default: return 0;
  }
}

std::string describe(Extended v) { return toHex(v); }

int casesPerOperation() {
  const char* text = std::getenv("CALCMETER_DIFFERENTIAL_CASES");
  return text != nullptr ? std::atoi(text) : 100000;
}

class SoftDifferential : public ::testing::TestWithParam<std::pair<const char*, Op>> {
 protected:
  static void SetUpTestSuite() {
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
    softReset();
  }
};

// Operands of which one or both are encodings the unit accepts but the program never makes.
std::pair<Extended, Extended> nonCanonicalOperandsFor(Op op, OperandSource& s) {
  auto [a, b] = operandsFor(op, s);
  if (op == Op::loadSingle || op == Op::loadDouble) return {a, b};  // they take no Extended
  switch (s.between(0, 2)) {
    case 0: return {s.nonCanonical(), b};
    case 1: return {a, s.nonCanonical()};
    default: return {s.nonCanonical(), s.nonCanonical()};
  }
}

using OperandMaker = std::pair<Extended, Extended> (*)(Op, OperandSource&);

// The count of cases in which the paths disagree, with the first few described in `examples`.
int disagreements(Op op, const char* name, OperandMaker operands, std::uint64_t seed, int cases,
                  std::ostringstream& examples) {
  OperandSource source(seed + static_cast<std::uint64_t>(op));
  int mismatches = 0;
  for (int i = 0; i < cases; ++i) {
    const auto [a, b] = operands(op, source);
    const Outcome unit = run<X87Path>(op, a, b);
    const Outcome soft = run<SoftPath>(op, a, b);
    const bool same = unit.error == soft.error && unit.bits == soft.bits &&
                      (unit.error != 0 || placesApart(unit.value, soft.value) <= allowedPlaces(op, a, b));
    if (!same && ++mismatches <= 8) {
      examples << "  " << name << ' ' << describe(a) << ' ' << describe(b) << ": unit "
               << (unit.error ? "error " + std::to_string(unit.error) : describe(unit.value) + "/" + std::to_string(unit.bits))
               << ", soft "
               << (soft.error ? "error " + std::to_string(soft.error) : describe(soft.value) + "/" + std::to_string(soft.bits))
               << '\n';
    }
  }
  return mismatches;
}

TEST_P(SoftDifferential, AgreesWithTheUnit) {
  const int cases = casesPerOperation();
  std::ostringstream examples;
  const int mismatches = disagreements(GetParam().second, GetParam().first, operandsFor, 0x5eed0000, cases, examples);
  EXPECT_EQ(mismatches, 0) << "of " << cases << " cases, for example:\n" << examples.str();
}

// Unnormals, pseudo-zeros, pseudo-denormals, pseudo-infinities and pseudo-NaNs: the emulation
// reads each encoding as the unit does.
TEST_P(SoftDifferential, AgreesWithTheUnitOnEveryEncodingItAccepts) {
  const int cases = casesPerOperation() / 4;
  std::ostringstream examples;
  const int mismatches =
      disagreements(GetParam().second, GetParam().first, nonCanonicalOperandsFor, 0x0dd50000, cases, examples);
  EXPECT_EQ(mismatches, 0) << "of " << cases << " cases, for example:\n" << examples.str();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SoftDifferential,
    ::testing::Values(std::pair{"add", Op::add}, std::pair{"sub", Op::subtract}, std::pair{"mul", Op::multiply},
                      std::pair{"div", Op::divide}, std::pair{"sqrt", Op::squareRoot}, std::pair{"floor", Op::floorOf},
                      std::pair{"frndint", Op::roundToWhole}, std::pair{"fprem", Op::partialRemainder},
                      std::pair{"fscale", Op::scale}, std::pair{"round", Op::roundToInteger},
                      std::pair{"cmp", Op::compare}, std::pair{"single", Op::storeSingle},
                      std::pair{"double", Op::storeDouble}, std::pair{"loadSingle", Op::loadSingle},
                      std::pair{"loadDouble", Op::loadDouble}, std::pair{"fyl2x", Op::yLog2X},
                      std::pair{"f2xm1", Op::twoToXMinus1}, std::pair{"ln", Op::naturalLog},
                      std::pair{"pow", Op::power}),
    [](const auto& test) { return std::string(test.param.first); });

}  // namespace
}  // namespace calcmeter

#endif
