// Errors caught by a landing, as the tools and the tests catch them, and what the engine is left
// with afterwards: every way out of an abandoned operation must leave the next operation the
// state it needs, however many errors were landed before it, with no reset in between.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "float/engine.hpp"
#include "float/extended.hpp"
#include "float/soft_path.hpp"
#include "float/soft_state.hpp"
#include "float/x87_path.hpp"
#include "runtime/error_landing.hpp"
#include "runtime/program_end.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/top_level.hpp"
#include "support/child_process.hpp"
#include "support/engine_fixture.hpp"

namespace calcmeter {
namespace {

// More landings in a row than the emulation's stack has entries, so that anything an abandoned
// operation leaves behind adds up to a fault of its own.
constexpr int landingsInARow = 3 * SoftStack::capacity;

const Extended signallingNaN{0xA000000000000000, 0x7FFF};

// The error number the body raised, 0 when none; nothing is reset afterwards.
int errorOf(const std::function<void()>& body) {
  const auto caught = catchRunTimeErrors(body);
  return caught ? (caught->code & 0xFF) : 0;
}

// Counts its own destruction: what an abandoned body held.
struct Held {
  int* destroyed;
  ~Held() { ++*destroyed; }
};

class SoftLanding : public ::testing::Test {
 protected:
  using P = SoftPath;
  void SetUp() override { softReset(); }
  void TearDown() override { softReset(); }
  static P::Real d(double v) { return P::loadDouble(v); }
};

// Each raising operation holds engine state when it stops: the power its working values on the
// evaluation stack, the floor its switched rounding direction. The operation after the landings
// needs that state back: three stack entries for a power, the standing rounding to nearest.
TEST_F(SoftLanding, EachRaiseLeavesTheEngineAsTheNextOperationNeedsIt) {
  const struct {
    const char* what;
    int error;
    std::function<void()> raise;
  } cases[] = {
      {"2 ^ 16384: too large, with |z| held", 6, [] { P::power(d(2), d(16384)); }},
      {"1 ^ inf: infinity times log2 1, with both held", 6,
       [] { P::power(d(1), P::fromExtended({std::uint64_t{1} << 63, 0x7FFF})); }},
      {"floor of a signalling NaN, rounding down", 6, [] { P::floorOf(P::fromExtended(signallingNaN)); }},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < landingsInARow; ++i) ASSERT_EQ(errorOf(c.raise), c.error) << c.what << ", landing " << i;
    EXPECT_EQ(softState().stack.depth(), 0) << c.what;
    Extended power{}, rounded{};
    EXPECT_EQ(errorOf([&] {
                power = P::toExtended(P::power(d(4), d(0.5)));
                rounded = P::toExtended(P::roundToWhole(d(2.75)));
              }),
              0)
        << c.what;
    EXPECT_EQ(power, P::toExtended(d(2))) << c.what;
    EXPECT_EQ(rounded, P::toExtended(d(3))) << c.what;
    softReset();
  }
}

// A raise in the normal flow travels to the landing as the language unwinds: what the abandoned
// frames held is destroyed, here in the body and in a function it called.
TEST_F(SoftLanding, WhatTheAbandonedFramesHeldIsDestroyed) {
  int destroyed = 0;
  const auto deeper = [&] {
    Held inner{&destroyed};
    P::divide(d(40.75), d(0));
  };
  EXPECT_EQ(errorOf([&] {
              Held outer{&destroyed};
              deeper();
            }),
            11);
  EXPECT_EQ(destroyed, 2);
}

// A body that leaves by a routine's transfer rather than an error takes its landing with it: an
// error raised afterwards is caught by the landing around it, not by one whose frame is gone.
TEST(Landing, ATransferOutOfTheBodyTakesItsLandingAway) {
  ErrorLanding* const before = activeErrorLanding();
  for (int i = 0; i < landingsInARow; ++i) {
    EXPECT_THROW(catchRunTimeErrors([] { enter(nullptr); }), Transfer);
    EXPECT_EQ(activeErrorLanding(), before);
  }
  EXPECT_EQ(errorOf([] { raiseError(error::overflow); }), 6);
  EXPECT_EQ(activeErrorLanding(), before);
}

#ifdef CALCMETER_HAS_X87

// On the coprocessor path the error comes from the unit's trap, whose handler leaves by a jump. The
// landing must find the unit as the run keeps it: its exceptions unmasked, so that the same fault
// traps again, and rounding to nearest, also after a trap inside the floor's rounding down.
class X87Landing : public testing::X87EngineTest {
 protected:
  using P = X87Path;
};

volatile double sink;

TEST_F(X87Landing, TheUnitTrapsAgainAfterEachLandedTrap) {
  if (!machineHasFloatingPointUnit()) GTEST_SKIP() << testing::noX87Unit;
  const struct {
    const char* what;
    int error;
    std::function<void()> raise;
  } cases[] = {
      {"40.75 / 0", 11, [] { sink = P::storeDouble(P::divide(40.75L, 0.0L)); }},
      {"0 / 0", 6, [] { sink = P::storeDouble(P::divide(0.0L, 0.0L)); }},
      {"sqrt(-1)", 5, [] { sink = P::storeDouble(P::squareRoot(-1.0L)); }},
      {"2^16383 * 4", 6, [] { sink = P::storeDouble(P::multiply(0x1p16383L, 4.0L)); }},
      {"floor of a signalling NaN, rounding down", 6,
       [] { sink = P::storeDouble(P::floorOf(P::fromExtended(signallingNaN))); }},
  };
  // As the unit reads it back after the reset (a reserved bit may read as set).
  const std::uint16_t standing = x87::controlWord();
  for (const auto& c : cases) {
    for (int i = 0; i < landingsInARow; ++i) ASSERT_EQ(errorOf(c.raise), c.error) << c.what << ", landing " << i;
    EXPECT_EQ(x87::controlWord(), standing) << c.what;
    EXPECT_EQ(P::toExtended(P::roundToWhole(2.75L)), P::toExtended(3.0L)) << c.what;
  }
}

// With no landing and no top-level loop around it (the start-up, a tool's own code), a trap's
// error is still raised in the program's flow, not inside the signal handler: the report and
// the services' stop steps run with the fault signal open, as on every other way out.
void reportWhetherTheFaultSignalIsBlocked() {
  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  const std::string_view line = sigismember(&blocked, SIGFPE) ? "stopping with SIGFPE blocked\n" : "stopping\n";
  (void)!write(STDOUT_FILENO, line.data(), line.size());
}

TEST(X87TrapWithoutLanding, TheShutdownRunsInTheProgramsFlow) {
  if (!machineHasFloatingPointUnit()) GTEST_SKIP() << testing::noX87Unit;
  const auto result = testing::runInChild([] {
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
    joinShutdown(ShutdownStep::stopSpeaker, reportWhetherTheFaultSignalIsBlocked);
    sink = X87Path::storeDouble(X87Path::divide(40.75L, 0.0L));
  });
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(result.output.starts_with("\r\nDivision by zero in module ")) << result.output;
  EXPECT_TRUE(result.output.ends_with("stopping\n")) << result.output;
}

#endif

}  // namespace
}  // namespace calcmeter
