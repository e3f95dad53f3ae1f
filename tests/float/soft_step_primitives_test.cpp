// The step lists' inline forms of the emulation's primitives against the general operations they
// stand in for: the same value, flags and error at the borders of each form, where it hands over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "float/soft_operations.hpp"
#include "float/soft_state.hpp"
#include "float/soft_step_primitives.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

constexpr std::uint64_t top = std::uint64_t{1} << 63;
constexpr std::uint64_t ones = ~std::uint64_t{0};

// significand * 2^(power - 63), with the sign.
constexpr Extended real(std::uint64_t significand, int power, bool negative = false) {
  return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (Extended::exponentBias + power))};
}

// What an operation leaves: its value as the path holds it (the class tag too, which tells a
// later operation how to treat it), the flags and the error.
struct Result {
  SoftReal value;
  std::uint16_t flags = 0;
  int error = 0;
};

using Operation = SoftReal (*)(SoftReal, SoftReal);

Result resultOf(Operation operation, Extended a, Extended b) {
  softReset();
  Result r;
  const auto caught = catchRunTimeErrors([&] { r.value = operation(softUnpack(a), softUnpack(b)); });
  r.flags = softState().flags;
  r.error = caught ? (caught->code & 0xFF) : 0;
  softReset();
  return r;
}

void expectSameAsGeneral(Operation general, Operation inlined, const std::vector<Extended>& left,
                         const std::vector<Extended>& right) {
  for (const Extended& a : left) {
    for (const Extended& b : right) {
      const Result g = resultOf(general, a, b);
      const Result i = resultOf(inlined, a, b);
      const auto where = ::testing::Message() << std::hex << a.signExponent << ":" << a.significand << " and "
                                              << b.signExponent << ":" << b.significand;
      EXPECT_EQ(i.error, g.error) << where;
      if (g.error != 0) continue;
      EXPECT_EQ(i.value.significand, g.value.significand) << where;
      EXPECT_EQ(i.value.exponent, g.value.exponent) << where;
      EXPECT_EQ(i.value.negative, g.value.negative) << where;
      EXPECT_EQ(i.value.kind, g.value.kind) << where;
      EXPECT_EQ(i.flags, g.flags) << where;
    }
  }
}

TEST(SoftStepPrimitives, PartialRemainderByOneIsTheGeneralOne) {
  // Below 1, at 1, with fraction bits down to the last place, at the largest value the form takes
  // (below 2^64) and the first it leaves, a whole number, a negative value, the smallest normal;
  // by 1, -1, and 2 and 1.5, which the form leaves alone.
  expectSameAsGeneral(softPartialRemainder, SoftStepPrimitives::partialRemainder,
                      {real(0xC000000000000000, -1), real(top, 0), real(0xC000000000000001, 0), real(ones, 13),
                       real(ones, 63), real(ones, 64), real(0xC000000000000000, 2), real(0xA000000000000000, 1, true),
                       Extended{top, 1}},
                      {real(top, 0), real(top, 0, true), real(top, 1), real(0xC000000000000000, 0)});
}

TEST(SoftStepPrimitives, ScaleIsTheGeneralOneUpToTheRangesBorders) {
  // Into the denormals and past the largest exponent, by counts below 1, fractional, negative,
  // just below 2^20 and at it.
  expectSameAsGeneral(softScale, SoftStepPrimitives::scale, {real(0xC000000000000000, 0), Extended{top, 1}, Extended{0xC000000000000000, 0x7FFE}},
                      {real(top, 0, true), real(top, 0), real(top, -1), real(0xC000000000000000, -1, true),
                       real(0xC000000000000000, 0), real(ones, 19), real(top, 20), real(0xFFFC000000000000, 13, true)});
}

TEST(SoftStepPrimitives, MinusOneMinusGIsTheGeneralDifference) {
  // g just below 1, in between, with its last bit 63 and 64 places below 1, at 1, zero and
  // negative; from -1, and from 1 and -2, which the form leaves alone.
  expectSameAsGeneral(softSubtract, SoftStepPrimitives::subtract, {real(top, 0, true), real(top, 0), real(top, 1, true)},
                      {real(ones, -1), real(0x9999999999999999, -2), real(0x8000000000000001, -1), real(ones, -63),
                       real(ones, -64), real(top, 0), Extended{}, real(0x9999999999999999, -2, true)});
}

TEST(SoftStepPrimitives, ProductAndQuotientAreTheGeneralOnes) {
  // Inexact, exact, overflowing, underflowing into the denormals, and with a denormal and a zero.
  const std::vector<Extended> values = {real(0xC000000000000001, 0), real(top, 1), real(ones, 8000),
                                        real(0x8000000000000003, -8200, true), Extended{top >> 1, 0}, Extended{}};
  expectSameAsGeneral(softMultiply, SoftStepPrimitives::multiply, values, values);
  expectSameAsGeneral(softDivide, SoftStepPrimitives::divide, values, values);
}

}  // namespace
}  // namespace calcmeter
