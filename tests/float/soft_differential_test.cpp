// The emulation path against the x87 unit, operation by operation, in one process: the exact
// operations must give the same bits and the same errors; FYL2X and F2XM1 (and the logarithm and
// the power built on them) may differ in the last place only. CALCMETER_DIFFERENTIAL_CASES sets
// the number of cases per operation (a hundred thousand by default).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "float/engine.hpp"
#include "float/operand_source.hpp"
#include "float/path_outcome.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "float/x87_status.hpp"
#include "runtime/error_landing.hpp"
#include "support/class_values.hpp"
#include "support/engine_fixture.hpp"

#ifdef CALCMETER_HAS_X87

namespace calcmeter {
namespace {

using Op = PathOperation;

constexpr int bias = Extended::exponentBias;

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
  // The unit's traps off again, for the tests that run after these.
  static void TearDownTestSuite() { stopEngine(); }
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

// Runs one case on both paths; a disagreement adds to `mismatches`, the first few described in
// `examples`.
void compareCase(Op op, Extended a, Extended b, int& mismatches, std::ostringstream& examples) {
  const Outcome unit = runOperation<X87Path>(op, a, b);
  const Outcome soft = runOperation<SoftPath>(op, a, b);
  // The exact operations to the bit (a zero's sign too, which no count of places tells apart).
  const std::int64_t allowed = allowedPlaces(op, a, b);
  const bool same = unit.error == soft.error && unit.bits == soft.bits &&
                    (unit.error != 0 || (allowed == 0 ? unit.value == soft.value : placesApart(unit.value, soft.value) <= allowed));
  if (!same && ++mismatches <= 8) {
    examples << "  " << operationName(op) << ' ' << describe(a) << ' ' << describe(b) << ": unit "
             << (unit.error ? "error " + std::to_string(unit.error) : describe(unit.value) + "/" + std::to_string(unit.bits))
             << ", soft "
             << (soft.error ? "error " + std::to_string(soft.error) : describe(soft.value) + "/" + std::to_string(soft.bits))
             << '\n';
  }
}

// The count of cases in which the paths disagree, with the first few described in `examples`.
int disagreements(Op op, OperandMaker operands, std::uint64_t seed, int cases, std::ostringstream& examples) {
  OperandSource source(seed + static_cast<std::uint64_t>(op));
  int mismatches = 0;
  for (int i = 0; i < cases; ++i) {
    const auto [a, b] = operands(op, source);
    compareCase(op, a, b, mismatches, examples);
  }
  return mismatches;
}

TEST_P(SoftDifferential, AgreesWithTheUnit) {
  const int cases = casesPerOperation();
  std::ostringstream examples;
  const int mismatches = disagreements(GetParam().second, operandsFor, 0x5eed0000, cases, examples);
  EXPECT_EQ(mismatches, 0) << "of " << cases << " cases, for example:\n" << examples.str();
}

// Unnormals, pseudo-zeros, pseudo-denormals, pseudo-infinities and pseudo-NaNs: the emulation
// reads each encoding as the unit does.
TEST_P(SoftDifferential, AgreesWithTheUnitOnEveryEncodingItAccepts) {
  const int cases = casesPerOperation() / 4;
  std::ostringstream examples;
  const int mismatches =
      disagreements(GetParam().second, nonCanonicalOperandsFor, 0x0dd50000, cases, examples);
  EXPECT_EQ(mismatches, 0) << "of " << cases << " cases, for example:\n" << examples.str();
}

// Sums and differences at the borders between the sum's forms: exponents 0 to 3 and 61 to 66
// apart, the larger operand at the bottom and the top of the range, significands whose sums carry
// out of all ones, tie and cancel to a few bits. Every combination, both operations.
TEST_F(SoftDifferential, AddAndSubtractAgreeAtTheBordersOfTheirForms) {
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t significands[] = {top, top | 1, ~std::uint64_t{0}, ~std::uint64_t{0} - 1,
                                        top | (top >> 1), 0xC90FDAA22168C234, top | 0x5555555555555555};
  const int fields[] = {1, 2, 3, 64, 65, bias, 0x7FFD, 0x7FFE};
  const int differences[] = {0, 1, 2, 3, 61, 62, 63, 64, 65, 66};
  std::ostringstream examples;
  int mismatches = 0;
  for (const Op op : {Op::add, Op::subtract}) {
    for (const int field : fields) {
      for (const int d : differences) {
        if (field - d < 0) continue;
        for (const std::uint64_t x : significands) {
          for (const std::uint64_t y : significands) {
            for (const int signs : {0, 1, 2, 3}) {
              const Extended a = OperandSource::make((signs & 1) != 0, field, x & (top - 1));
              Extended b = OperandSource::make((signs & 2) != 0, field - d, y & (top - 1));
              if (field - d == 0) b.significand = y >> 1;  // a denormal in place of a zero field
              compareCase(op, a, b, mismatches, examples);
              compareCase(op, b, a, mismatches, examples);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << examples.str();
}

// The flags an operation leaves, on the unit and on the emulation; a trapped operation's
// error is compared by runOperation.
std::uint16_t unitFlags(Op op, Extended a, Extended b) {
  resetEngine();
  const long double x = X87Path::fromExtended(a);
  const long double y = X87Path::fromExtended(b);
  long double r = 0;
  switch (op) {
    case Op::add: r = X87Path::add(x, y); break;
    case Op::subtract: r = X87Path::subtract(x, y); break;
    case Op::multiply: r = X87Path::multiply(x, y); break;
    case Op::divide: r = X87Path::divide(x, y); break;
    case Op::squareRoot: r = X87Path::squareRoot(x); break;
    default: ADD_FAILURE() << "not an arithmetic operation";
  }
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=a"(status) : "f"(r));  // after the operation, which gives r
  resetEngine();
  return status & x87::flag::all;
}
std::uint16_t softFlags(Op op, Extended a, Extended b) {
  softReset();
  const SoftReal x = softUnpack(a);
  const SoftReal y = softUnpack(b);
  switch (op) {
    case Op::add: softAdd(x, y); break;
    case Op::subtract: softSubtract(x, y); break;
    case Op::multiply: softMultiply(x, y); break;
    case Op::divide: softDivide(x, y); break;
    case Op::squareRoot: softSquareRoot(x); break;
    default: ADD_FAILURE() << "not an arithmetic operation";
  }
  const std::uint16_t flags = softState().flags & x87::flag::all;
  softReset();
  return flags;
}

// Like compareCase, for the four operations and the square root, the flags that trap nothing
// included.
void compareCaseAndFlags(Op op, Extended a, Extended b, int& mismatches, std::ostringstream& examples) {
  compareCase(op, a, b, mismatches, examples);
  if (runOperation<X87Path>(op, a, b).error != 0) return;
  std::uint16_t unit = unitFlags(op, a, b);
  std::uint16_t soft = softFlags(op, a, b);
  // The emulation tells a tiny result before rounding, the unit after rounding to 64 bits with an
  // unbounded exponent: for a result that rounds up to the smallest normal number they may differ
  // in the underflow flag, which is masked and read by nothing.
  const Extended result = runOperation<SoftPath>(op, a, b).value;
  if ((result.signExponent & 0x7FFF) == 1 && result.significand == std::uint64_t{1} << 63) {
    unit &= ~x87::flag::underflow;
    soft &= ~x87::flag::underflow;
  }
  if (unit != soft && ++mismatches <= 8) {
    examples << "  " << operationName(op) << ' ' << describe(a) << ' ' << describe(b) << ": unit flags " << unit
             << ", soft flags " << soft << '\n';
  }
}

// Every ordered pair of zeros, denormals, normal numbers, infinities, NaNs and unsupported
// encodings of either sign (support/class_values.hpp), for the four operations, and each of them
// for the square root: results, errors and flags.
TEST_F(SoftDifferential, EveryPairOfClassesAgreesWithTheUnit) {
  const std::vector<Extended> values = testing::everyClassOfBothSigns();
  std::ostringstream examples;
  int mismatches = 0;
  for (const Op op : {Op::add, Op::subtract, Op::multiply, Op::divide}) {
    for (const Extended a : values) {
      for (const Extended b : values) compareCaseAndFlags(op, a, b, mismatches, examples);
    }
  }
  for (const Extended a : values) compareCaseAndFlags(Op::squareRoot, a, a, mismatches, examples);
  EXPECT_EQ(mismatches, 0) << examples.str();
}

// Products of a denormal and a normal number whose exponent takes the product from far below the
// smallest denormal to the normal range, and sums of a denormal with a denormal or with a number
// near the smallest normal: the results round at the denormal scale, round up out of it, round to
// zero, or carry into the normal range. Results, errors and flags.
TEST_F(SoftDifferential, ProductsAndSumsWithADenormalAgreeAcrossTheDenormalBorder) {
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t denormals[] = {1, top - 1, top >> 1, (top >> 1) | 1, 0x5555555555555555, std::uint64_t{3} << 40};
  const std::uint64_t fractions[] = {0, 1, top - 1, 0x490FDAA22168C234};
  std::ostringstream examples;
  int mismatches = 0;
  for (const std::uint64_t d : denormals) {
    for (const int signs : {0, 1, 2, 3}) {
      const Extended a{d, static_cast<std::uint16_t>((signs & 1) != 0 ? 0x8000 : 0)};
      for (int field = bias - 130; field <= bias + 3; ++field) {
        for (const std::uint64_t f : fractions) {
          const Extended b = OperandSource::make((signs & 2) != 0, field, f);
          compareCaseAndFlags(Op::multiply, a, b, mismatches, examples);
          compareCaseAndFlags(Op::multiply, b, a, mismatches, examples);
        }
      }
      for (const std::uint64_t e : denormals) {
        const Extended b{e, static_cast<std::uint16_t>((signs & 2) != 0 ? 0x8000 : 0)};
        for (const Op op : {Op::add, Op::subtract}) compareCaseAndFlags(op, a, b, mismatches, examples);
      }
      for (const int field : {1, 2, 3, 64, 65, 66, 67}) {
        for (const std::uint64_t f : fractions) {
          const Extended b = OperandSource::make((signs & 2) != 0, field, f);
          for (const Op op : {Op::add, Op::subtract}) {
            compareCaseAndFlags(op, a, b, mismatches, examples);
            compareCaseAndFlags(op, b, a, mismatches, examples);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << examples.str();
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

#else

namespace calcmeter {
namespace {

TEST(SoftAgainstTheUnit, NeedsTheUnit) { GTEST_SKIP() << testing::noX87Unit; }

}  // namespace
}  // namespace calcmeter

#endif
