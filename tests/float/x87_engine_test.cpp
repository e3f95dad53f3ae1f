// The coprocessor path's operations at the edges that matter: each trapped condition and its
// error number, floor and rounding, the logarithm's and the power's domains, comparison.
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "float/engine.hpp"
#include "float/float_engine.hpp"
#include "float/x87_path.hpp"
#include "float/x87_traps.hpp"
#include "runtime/error_landing.hpp"
#include "runtime/top_level.hpp"
#include "support/child_process.hpp"
#include "support/engine_fixture.hpp"

// Checks X87Path operation by operation, comparing results bit for bit, and checks the choice of
// error number for a trap as a function of status, control word, opcode and operand. Operations
// that must fail run inside errorOf, which catches the raised error and resets the engine. One
// more test goes through the FloatEngine facade, and one runs a whole program in a child process,
// whose reported offset is added to this symbol, the start of the loaded image. Without
// CALCMETER_HAS_X87 a single skipped test is compiled instead.
extern "C" const char __executable_start;

#ifdef CALCMETER_HAS_X87

namespace calcmeter {
namespace {

using P = X87Path;
using R = long double;

// Results are compared as Extended bits: printing a long double would compute with the unit
// while its traps are on.
std::string bits(R value) { return toHex(P::toExtended(value)); }

class X87Engine : public testing::X87EngineTest {
 protected:

  // The error number an operation raises, or nothing.
  static std::optional<int> errorOf(const std::function<void()>& operation) {
    const auto caught = catchRunTimeErrors(operation);
    if (!caught) return std::nullopt;
    // The cases of a table share one engine, so the next one must not start from the state the
    // error left.
    resetEngine();
    return caught->code & 0xFF;
  }
};

// A stored result, so that each operation is complete and its trap taken.
volatile double sink;

TEST_F(X87Engine, TrappedConditionsRaiseTheirErrors) {
  // 2^16383 has the top exponent of a finite Extended, so times 4 it is out of range before any
  // store.
  const R huge = 0x1p16383L;
  // A finite number over zero is 11, zero over zero 6, an argument outside a function's domain 5.
  // 2^16384 overflows Extended itself, while 2^1024 fits there and fails only when stored as a
  // double. 32767.5 is a tie that goes to the even 32768, one above the 16-bit range. A negative
  // base with exponent 2^64 is refused although that exponent is whole.
  const struct {
    const char* what;
    std::function<void()> operation;
    int error;
  } cases[] = {
      {"40.75 / 0", [] { sink = P::storeDouble(P::divide(40.75L, 0.0L)); }, 11},
      {"0 / 0", [] { sink = P::storeDouble(P::divide(0.0L, 0.0L)); }, 6},
      {"sqrt(-1)", [] { sink = P::storeDouble(P::squareRoot(-1.0L)); }, 5},
      {"ln(0)", [] { sink = P::storeDouble(P::naturalLog(0.0L)); }, 5},
      {"ln(-1)", [] { sink = P::storeDouble(P::naturalLog(-1.0L)); }, 5},
      {"0 ^ -1", [] { sink = P::storeDouble(P::power(0.0L, -1.0L)); }, 5},
      {"0 ^ -0", [] { sink = P::storeDouble(P::power(0.0L, -0.0L)); }, 5},
      {"-2 ^ 0.5", [] { sink = P::storeDouble(P::power(-2.0L, 0.5L)); }, 5},
      {"-8 ^ 1.5", [] { sink = P::storeDouble(P::power(-8.0L, 1.5L)); }, 5},
      {"-2 ^ 2^64", [] { sink = P::storeDouble(P::power(-2.0L, 0x1p64L)); }, 5},
      {"2 ^ 16384", [] { sink = P::storeDouble(P::power(2.0L, 16384.0L)); }, 6},
      {"round(32767.5)", [] { sink = P::roundToInteger(32767.5L); }, 6},
      {"round(-32768.6)", [] { sink = P::roundToInteger(-32768.6L); }, 6},
      {"2^1024 into a double", [] { sink = P::storeDouble(P::power(2.0L, 1024.0L)); }, 6},
      {"1e39 into a single", [] { sink = P::storeSingle(1e39L); }, 6},
      {"beyond Extended", [huge] { sink = P::storeDouble(P::multiply(huge, 4.0L)); }, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.operation), c.error) << c.what;
}

TEST_F(X87Engine, ErrorIsTakenBeforeTheNextOperationOfTheStatementHasAnyEffect) {
  // Volatile keeps this write after the store to sink. An x87 exception can stay pending until the
  // next waiting floating-point instruction, and an integer write is none, so a trap not yet taken
  // would let it happen.
  volatile int reached = 0;
  EXPECT_EQ(errorOf([&] {
              sink = P::storeDouble(P::divide(1.0L, 0.0L));
              reached = 1;
            }),
            11);
  EXPECT_EQ(reached, 0);
  // After the error the engine computes again.
  EXPECT_EQ(errorOf([] { sink = P::storeDouble(P::divide(1.0L, 4.0L)); }), std::nullopt);
  EXPECT_EQ(sink, 0.25);
}

TEST_F(X87Engine, FloorAndRounding) {
  const struct {
    R argument, floor;
  } floors[] = {{2.99L, 2.0L}, {-1.5L, -2.0L}, {-2.0L, -2.0L}, {1e30L, 1e30L}, {-0.25L, -1.0L}};
  for (const auto& c : floors) EXPECT_EQ(bits(P::floorOf(c.argument)), bits(c.floor)) << bits(c.argument);
  // The floor switches the rounding only for its own step.
  EXPECT_EQ(P::roundToInteger(2.5L), 2);
  // Ties go to the even neighbour. 3.5 shows that the mode is nearest again, since rounding down
  // would give 3. -32768.5 goes to -32768 and so still fits 16 bits.
  const struct {
    R argument;
    int rounded;
  } roundings[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {32767.4L, 32767}, {-32768.5L, -32768}, {0.5L, 0}, {-0.5L, 0}};
  for (const auto& c : roundings) EXPECT_EQ(P::roundToInteger(c.argument), c.rounded) << bits(c.argument);
}

TEST_F(X87Engine, LogarithmAndSquareRootAtTheirEdges) {
  EXPECT_EQ(bits(P::naturalLog(1.0L)), bits(0.0L));
  // Four hex digits of sign and exponent come first, then sixteen of significand. The leading 8 is
  // the sign of minus zero, which a comparison by value would not notice.
  EXPECT_EQ(bits(P::squareRoot(-0.0L)), "80000000000000000000");
  EXPECT_EQ(bits(P::squareRoot(0.0L)), "00000000000000000000");
  EXPECT_EQ(bits(P::squareRoot(4.0L)), bits(2.0L));
  // A denormal is not a normalised value: the logarithm refuses it.
  EXPECT_EQ(errorOf([] { sink = P::storeDouble(P::naturalLog(0x1p-16400L)); }), 5);
}

TEST_F(X87Engine, PowerFollowsItsStepList) {
  // Bits are compared, so the last place counts in the root of 2 and in -1/3. Exponent plus zero
  // gives 1 even for base 0, whereas minus zero is an error above. The denormal exponent 2^-16400
  // acts as zero, so even base -2 gives 1. 2^-16384 would fit Extended as a denormal, yet the
  // result is exactly 0.
  const struct {
    R base, exponent, result;
  } cases[] = {
      {0.0L, 0.0L, 1.0L},    {0.0L, 2.0L, 0.0L},     {1.0L, 123.456L, 1.0L}, {1.0L, -1e300L, 1.0L},
      {-2.0L, 3.0L, -8.0L},  {-2.0L, 2.0L, 4.0L},    {-2.0L, 0.0L, 1.0L},    {-2.0L, 0x1p-16400L, 1.0L},
      {2.0L, -16384.0L, 0.0L}, {2.0L, 1024.0L, 0x1p1024L}, {2.0L, 0.5L, 1.41421356237309504880L},
      {10.0L, 2.0L, 100.0L}, {-3.0L, -1.0L, -1.0L / 3.0L}, {4.0L, 0x1p-16400L, 1.0L},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(P::power(c.base, c.exponent)), bits(c.result)) << bits(c.base) << " ^ " << bits(c.exponent);
  }
}

TEST_F(X87Engine, CompareIsExactAndZerosAreEqual) {
  EXPECT_EQ(P::compare(-0.0L, 0.0L), Comparison::equal);
  EXPECT_EQ(P::compare(1.0L, 1.0L + 0x1p-63L), Comparison::less);
  EXPECT_EQ(P::compare(1.0L + 0x1p-63L, 1.0L), Comparison::greater);
  EXPECT_EQ(P::compare(-1e4000L, 0x1p-16400L), Comparison::less);
}

TEST_F(X87Engine, LoadsWidenExactlyAndStoresRoundToNearestEven) {
  EXPECT_EQ(bits(P::loadSingle(0.1f)), "3ffbcccccd0000000000");
  EXPECT_EQ(bits(P::loadDouble(0.1)), "3ffbccccccccccccd000");
  EXPECT_EQ(bits(P::loadInteger(-32768)), "c00e8000000000000000");
  // 1 + 2^-53 lies halfway between two doubles: ties go to the even one, 1.
  EXPECT_EQ(P::storeDouble(1.0L + 0x1p-53L), 1.0);
  EXPECT_EQ(P::storeDouble(1.0L + 0x1p-53L + 0x1p-63L), 1.0 + 0x1p-52);
  // Too small for a double: gradual underflow, no error.
  EXPECT_EQ(P::storeDouble(0x1p-1074L), 0x1p-1074);
  EXPECT_EQ(P::storeDouble(0x1p-1080L), 0.0);
}

TEST(X87Traps, FirstTrappedConditionDecides) {
  constexpr std::uint16_t control = engineControlWord;
  constexpr std::uint16_t fsqrt = 0x1FA, fdiv = 0x4F1;
  // The significand comes first here, then sign and exponent, the reverse of toHex's order. The
  // unnormal has a nonzero exponent but a clear top significand bit.
  const Extended minusOne{0x8000000000000000, 0xBFFF}, quietNaN{0xC000000000000000, 0xFFFF},
      negativeUnnormal{0x4000000000000000, 0xBFFF}, minusInfinity{0x8000000000000000, 0xFFFF};
  // Status bit 0 is invalid operation, bit 2 division by zero, bit 3 overflow. Invalid gives 5
  // only for the square root of a properly encoded negative number, minus infinity included, and 6
  // otherwise. Of several bits the lowest decides: 0005 gives 6, and 000C gives 11 although
  // overflow alone gives 6.
  const struct {
    std::uint16_t status, opcode;
    Extended operand;
    ErrorCode error;
  } cases[] = {
      {0x0001, fsqrt, minusOne, 5}, {0x0001, fsqrt, minusInfinity, 5}, {0x0001, fsqrt, quietNaN, 6},
      {0x0001, fsqrt, negativeUnnormal, 6}, {0x0001, fdiv, minusOne, 6}, {0x0005, fdiv, minusOne, 6},
      {0x0004, fdiv, minusOne, 11}, {0x000C, fdiv, minusOne, 11}, {0x0008, fdiv, minusOne, 6},
      {0x0032, fdiv, minusOne, 0},  // denormal, underflow, inexact are masked
      {0x0000, fdiv, minusOne, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorForX87Trap(c.status, control, c.opcode, c.operand), c.error) << std::hex << c.status << " " << toHex(c.operand);
  }
}

}  // namespace
}  // namespace calcmeter

namespace calcmeter {
namespace {

TEST_F(X87Engine, FacadeRunsOnThePathInUse) {
  const Extended three = FloatEngine::loadInteger(3);
  const Extended third = FloatEngine::divide(FloatEngine::loadSingle(1.0f), three);
  EXPECT_EQ(toHex(third), bits(1.0L / 3.0L));
  EXPECT_EQ(FloatEngine::storeDouble(FloatEngine::power(three, FloatEngine::loadDouble(2.0))), 9.0);
  EXPECT_EQ(FloatEngine::compare(FloatEngine::floorOf(FloatEngine::loadDouble(-1.5)), FloatEngine::loadInteger(-2)),
            Comparison::equal);
  EXPECT_EQ(errorOf([&] { sink = FloatEngine::storeDouble(FloatEngine::divide(three, FloatEngine::loadInteger(0))); }), 11);
}

}  // namespace
}  // namespace calcmeter

namespace calcmeter {
namespace {

// Kept out of line so that the division lies in a function of its own, whose address bounds the
// reported one.
__attribute__((noinline)) void divideByZeroInAStatement() {
  sink = X87Path::storeDouble(X87Path::divide(X87Path::loadDouble(40.75), X87Path::loadInteger(0)));
}

TEST(X87EngineInTheProgram, TrapEndsTheProgramWithAReportPointingAtTheStatement) {
  // As in the program: the routine runs under the top-level loop, and the trap's handler returns
  // into the program's flow, which raises the error.
  const auto result = testing::runInChild([] {
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
    runTopLevel(divideByZeroInAStatement);
  });
  EXPECT_EQ(result.exitCode, 255);
  const std::string prefix = "\r\nDivision by zero in module CALMETR  at address ";
  ASSERT_TRUE(result.output.starts_with(prefix)) << result.output;
  // Nine characters: four hex digits, a separator, four hex digits. The halves join into one
  // 32-bit offset, so 0001 and 2345 mean 0x12345, not a segment times 16.
  const std::string location = result.output.substr(prefix.size(), 9);
  const std::uintptr_t offset = std::stoul(location.substr(0, 4), nullptr, 16) << 16 | std::stoul(location.substr(5), nullptr, 16);
  const auto address = reinterpret_cast<std::uintptr_t>(&__executable_start) + offset;
  const auto function = reinterpret_cast<std::uintptr_t>(&divideByZeroInAStatement);
  EXPECT_GT(address, function) << location;
  EXPECT_LT(address, function + 256) << location;  // within the function, also when instrumented
}

}  // namespace
}  // namespace calcmeter

#else

namespace calcmeter {
namespace {

TEST(X87Engine, NeedsTheUnit) { GTEST_SKIP() << testing::noX87Unit; }

}  // namespace
}  // namespace calcmeter

#endif
