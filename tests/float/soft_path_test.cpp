// The emulation path's operations at the cases the engine's rules single out, and its errors
// raised at the operation itself.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "float/x87_status.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

using P = SoftPath;

class SoftPathTest : public ::testing::Test {
 protected:
  void SetUp() override { softReset(); }
  void TearDown() override { softReset(); }

  // The error number the body raised, 0 when none.
  template <class Body>
  static int errorOf(Body&& body) {
    const auto caught = catchRunTimeErrors(body);
    softReset();
    return caught ? (caught->code & 0xFF) : 0;
  }
  static P::Real d(double v) { return P::loadDouble(v); }
  static double value(const P::Real& r) { return P::storeDouble(r); }
};

TEST_F(SoftPathTest, TrappedConditionsRaiseTheirErrorsAtTheOperation) {
  struct Case {
    const char* what;
    int error;
    P::Real (*operation)();
  };
  const Case cases[] = {
      {"40.75 / 0", 11, [] { return P::divide(d(40.75), d(0)); }},
      {"0 / 0", 6, [] { return P::divide(d(0), d(0)); }},
      {"sqrt -1", 5, [] { return P::squareRoot(d(-1)); }},
      {"ln 0", 5, [] { return P::naturalLog(d(0)); }},
      {"ln -1", 5, [] { return P::naturalLog(d(-1)); }},
      {"0 ^ -1", 5, [] { return P::power(d(0), d(-1)); }},
      {"-2 ^ 0.5", 5, [] { return P::power(d(-2), d(0.5)); }},
      {"-8 ^ 1.5", 5, [] { return P::power(d(-8), d(1.5)); }},
      {"2 ^ 16384", 6, [] { return P::power(d(2), d(16384)); }},
      {"2^16383 * 2", 6, [] { return P::multiply(P::scale(d(1), d(16383)), d(2)); }},
  };
  for (const Case& c : cases) {
    bool continued = false;
    // Nothing after the failing operation runs: the error is raised inside it, not at a later wait.
    EXPECT_EQ(errorOf([&] {
                c.operation();
                continued = true;
              }),
              c.error)
        << c.what;
    EXPECT_FALSE(continued) << c.what;
  }
}

TEST_F(SoftPathTest, StoresTrapOnlyWhatDoesNotFit) {
  const P::Real big = P::power(d(2), d(1024));
  EXPECT_EQ(P::toExtended(big), (Extended{std::uint64_t{1} << 63, 16383 + 1024}));
  EXPECT_EQ(errorOf([&] { P::storeDouble(big); }), 6);
  EXPECT_EQ(errorOf([&] { P::storeSingle(d(1e39)); }), 6);
  // Too small becomes a denormal or zero without error.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(P::storeSingle(d(1e-45))), 1U);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(P::storeDouble(P::scale(d(1), d(-1080)))), 0U);
}

TEST_F(SoftPathTest, StoresAreInexactOnlyWhenTheyRound) {
  // 1 + 2^-60 is exact in the extended format, not in a double or a single.
  const P::Real fine = P::add(d(1), P::scale(d(1), d(-60)));
  for (const P::Real& x : {fine, d(1.5)}) {
    const bool rounds = P::toExtended(x) == P::toExtended(fine);
    softReset();
    P::storeDouble(x);
    EXPECT_EQ((softState().flags & softFlag::inexact) != 0, rounds) << "double";
    softReset();
    P::storeSingle(x);
    EXPECT_EQ((softState().flags & softFlag::inexact) != 0, rounds) << "single";
  }
}

TEST_F(SoftPathTest, RoundingToIntegersAndFloor) {
  const struct {
    double in;
    int out;  // -1000000: error 6
  } rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {32767.4, 32767}, {32767.5, -1000000}, {-32768.5, -32768}, {-32768.6, -1000000}};
  for (const auto& c : rounding) {
    std::int16_t r = 0;
    const int error = errorOf([&] { r = P::roundToInteger(d(c.in)); });
    if (c.out == -1000000) {
      EXPECT_EQ(error, 6) << c.in;
    } else {
      EXPECT_EQ(error, 0) << c.in;
      EXPECT_EQ(r, c.out) << c.in;
    }
  }
  const struct {
    double in, out;
  } floors[] = {{2.99, 2}, {-1.5, -2}, {-2, -2}, {1e30, 1e30}, {-0.25, -1}, {0.25, 0}};
  for (const auto& c : floors) EXPECT_EQ(value(P::floorOf(d(c.in))), c.out) << c.in;
  // floor leaves the standing rounding to nearest in force.
  EXPECT_EQ(value(P::roundToWhole(d(2.5))), 2.0);
  EXPECT_EQ(value(P::roundToWhole(d(2.75))), 3.0);
}

TEST_F(SoftPathTest, PowersLogarithmsAndRootsAtTheirSpecialOperands) {
  const struct {
    double base, exponent, result;
  } powers[] = {{0, 0, 1}, {0, 2, 0}, {1, 123.456, 1}, {1, -7, 1}, {-2, 3, -8}, {-2, 2, 4}, {-2, 0, 1}, {2, -16384, 0}, {2, 10, 1024}, {10, -2, 0.01}};
  for (const auto& c : powers) {
    EXPECT_EQ(value(P::power(d(c.base), d(c.exponent))), c.result) << c.base << " ^ " << c.exponent;
  }
  EXPECT_EQ(P::toExtended(P::naturalLog(d(1))), Extended{});
  const Extended minusZero{0, 0x8000};
  EXPECT_EQ(P::toExtended(P::squareRoot(P::fromExtended(minusZero))), minusZero);
  EXPECT_EQ(value(P::squareRoot(d(2.25))), 1.5);
}

// floor(sqrt(n)) and n - floor(sqrt(n))^2, digit by digit: the reference for the square root.
std::pair<std::uint64_t, soft::u128> exactRoot(soft::u128 n) {
  soft::u128 root = 0;
  for (soft::u128 bit = static_cast<soft::u128>(1) << 126; bit != 0; bit >>= 2) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return {static_cast<std::uint64_t>(root), n};
}

// The root's rounding and inexact flag come from an estimate except within 2^-10 of a unit of a
// whole number or a half, where the exact remainder decides: operands from inside and just
// outside that band (picked by the reference from random ones), exact squares and their
// neighbours, exact roots at the borders of the significand's 2^-9-wide spans (where a start
// interpolated span by span errs most, so that a band narrower than its error shows there), and
// the ends of the range, against the reference's rounding to nearest.
TEST_F(SoftPathTest, SquareRootRoundsRightNextToWholeNumbersAndHalves) {
  std::vector<Extended> operands;
  std::uint64_t state = 0x9e3779b97f4a7c15;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int picked = 0; picked < 6000;) {
    const Extended x{next() | (std::uint64_t{1} << 63), static_cast<std::uint16_t>(16383 + (next() & 1))};
    const bool odd = (x.signExponent & 1) == 0;
    const auto [root, rest] = exactRoot(static_cast<soft::u128>(x.significand) << (odd ? 64 : 63));
    // The root's fraction is about rest / (2 root): within 2^-8 of 0, 1/2 or 1.
    const soft::u128 band = static_cast<soft::u128>(root) >> 7;
    const soft::u128 halfway = rest > root ? rest - root : root - rest;
    if (rest < band || 2 * static_cast<soft::u128>(root) - rest < band || halfway < band) {
      operands.push_back(x);
      ++picked;
    }
  }
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t m = 3037000500 + next() % 1257966796;  // m^2 fills 64 bits
    for (const std::uint64_t s : {m * m - 1, m * m, m * m + 1}) {
      operands.push_back({s, 16383 + 63});
      operands.push_back({s, 16383 + 62});
    }
  }
  // m^2 for an odd exponent, 2 m^2 for an even one: the first above each border, the last below.
  for (soft::u128 span = 256; span <= 512; ++span) {
    for (const unsigned factor : {1U, 2U}) {
      const std::uint64_t below = exactRoot(((span << 55) - 1) / factor).first;
      for (const std::uint64_t m : {below, below + 1}) {
        const soft::u128 s = factor * static_cast<soft::u128>(m) * m;
        if (s >> 63 == 1) operands.push_back({static_cast<std::uint64_t>(s), static_cast<std::uint16_t>(16383 + 64 - factor)});
      }
    }
  }
  for (const std::uint64_t s : {~std::uint64_t{0}, std::uint64_t{1} << 63, (std::uint64_t{1} << 63) | 1}) {
    operands.push_back({s, 16383});
    operands.push_back({s, 16384});
  }
  int wrong = 0;
  for (const Extended& x : operands) {
    const bool odd = (x.signExponent & 1) == 0;
    const auto [root, rest] = exactRoot(static_cast<soft::u128>(x.significand) << (odd ? 64 : 63));
    const std::uint64_t rounded = root + static_cast<std::uint64_t>(rest > root);
    const int e = x.exponentField() - 16383 - (odd ? 1 : 0);
    const Extended expected{rounded, static_cast<std::uint16_t>(16383 + e / 2)};
    softReset();
    const Extended got = P::toExtended(P::squareRoot(P::fromExtended(x)));
    const bool inexact = (softState().flags & softFlag::inexact) != 0;
    if ((got != expected || inexact != (rest != 0)) && ++wrong <= 5) {
      ADD_FAILURE() << "sqrt " << toHex(x) << ": " << toHex(got) << (inexact ? " inexact" : " exact") << ", expected "
                    << toHex(expected) << (rest != 0 ? " inexact" : " exact");
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << operands.size();
}

TEST_F(SoftPathTest, ComparisonIsExact) {
  EXPECT_EQ(P::compare(P::fromExtended({0, 0x8000}), d(0)), Comparison::equal);
  const P::Real onePlus = P::fromExtended({(std::uint64_t{1} << 63) | 1, 16383});
  EXPECT_EQ(P::compare(d(1), onePlus), Comparison::less);
  EXPECT_EQ(P::compare(onePlus, d(1)), Comparison::greater);
  EXPECT_EQ(P::compare(d(-3), d(-2)), Comparison::less);
}

TEST_F(SoftPathTest, ExamineTellsTheClassesApart) {
  const struct {
    Extended value;
    std::uint16_t conditions;
  } cases[] = {
      {{0, 0}, x87::classZero},
      {{0, 0x8000}, x87::classZero | x87::signBit},
      {{1, 0}, x87::classDenormal},
      {{std::uint64_t{1} << 63, 16383}, x87::classNormal},                   // 1
      {{std::uint64_t{1} << 63, 0xFFFF}, x87::classInfinity | x87::signBit},  // -infinity
      {{std::uint64_t{3} << 62, 0x7FFF}, x87::classNaN},
      {{std::uint64_t{1} << 62, 16383}, x87::classUnsupported},              // unnormal
  };
  for (const auto& c : cases) EXPECT_EQ(softExamine(P::fromExtended(c.value)), c.conditions) << toHex(c.value);
}

// Encodings the program never makes. An integer bit that disagrees with a non-zero exponent
// field (unnormals, pseudo-infinities, pseudo-NaNs) is an invalid operand, as on the unit; a
// pseudo-denormal (field 0, integer bit set) has the value the unit gives it and results come out
// canonical. The square root of an invalid operand is error 6 here: only a negative value makes
// it error 5.
TEST_F(SoftPathTest, NonCanonicalEncodings) {
  const Extended unnormal{std::uint64_t{1} << 62, 16383};
  const Extended pseudoInfinity{0, 0x7FFF};
  const Extended pseudoDenormal{(std::uint64_t{1} << 63) | 1, 0};
  const P::Real one = d(1);
  EXPECT_EQ(errorOf([&] { P::add(P::fromExtended(unnormal), one); }), 6);
  EXPECT_EQ(errorOf([&] { P::add(P::fromExtended(pseudoInfinity), one); }), 6);
  EXPECT_EQ(errorOf([&] { P::storeSingle(P::fromExtended(unnormal)); }), 6);
  EXPECT_EQ(errorOf([&] { P::squareRoot(P::fromExtended(unnormal)); }), 6);
  EXPECT_EQ(P::toExtended(P::add(P::fromExtended(pseudoDenormal), d(0))), (Extended{(std::uint64_t{1} << 63) | 1, 1}));
  EXPECT_EQ(P::toExtended(P::add(P::fromExtended(pseudoDenormal), P::fromExtended({std::uint64_t{1} << 63, 0}))),
            (Extended{std::uint64_t{1} << 63, 2}));
  EXPECT_EQ(P::compare(P::fromExtended({std::uint64_t{1} << 63, 0}), P::fromExtended({std::uint64_t{1} << 63, 1})),
            Comparison::equal);
}

TEST_F(SoftPathTest, GradualUnderflowRoundsOnceAtTheDenormalScale) {
  // The smallest normal halved is a denormal exactly; a third of it rounds to nearest at its scale.
  const P::Real smallest = P::fromExtended({std::uint64_t{1} << 63, 1});
  EXPECT_EQ(P::toExtended(P::divide(smallest, d(2))), (Extended{std::uint64_t{1} << 62, 0}));
  EXPECT_EQ(P::toExtended(P::divide(smallest, d(3))), (Extended{0x2AAAAAAAAAAAAAABULL, 0}));
  // Half the smallest denormal ties to even (zero); a little more rounds up to it.
  const P::Real tiny = P::fromExtended({1, 0});
  EXPECT_EQ(P::toExtended(P::divide(tiny, d(2))), Extended{});
  EXPECT_EQ(P::toExtended(P::multiply(tiny, d(0.75))), (Extended{1, 0}));
  EXPECT_NE(softState().flags & softFlag::underflow, 0);
}

TEST_F(SoftPathTest, EvaluationStackHoldsFourteenEntries) {
  SoftStack& stack = softState().stack;
  const auto fillTo = [&](int depth) {
    softReset();
    for (int i = 0; i < depth; ++i) stack.push(d(i));
  };
  fillTo(SoftStack::capacity);
  EXPECT_EQ(errorOf([&] { stack.push(d(99)); }), 6);
  // The power holds three working values there and the logarithm two, and both give the stack
  // back as they found it; with less room left they meet the stack fault.
  fillTo(SoftStack::capacity - 3);
  P::power(d(3), d(0.5));
  P::naturalLog(d(3));
  EXPECT_EQ(stack.depth(), SoftStack::capacity - 3);
  fillTo(SoftStack::capacity - 2);
  EXPECT_EQ(errorOf([&] { P::power(d(3), d(0.5)); }), 6);
  fillTo(SoftStack::capacity - 1);
  EXPECT_EQ(errorOf([&] { P::naturalLog(d(3)); }), 6);
}

}  // namespace
}  // namespace calcmeter
