// The tone call and the speaker queue on a virtual clock: the wait hook runs one service tick per
// round, so every tick happens while a tone call waits, or when the test runs it, and each call's
// return is tied to a tick count.
#include <atomic>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "support/engine_fixture.hpp"

#include "clock/speaker.hpp"
#include "float/engine.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

struct VirtualClock {
  Speaker* speaker = nullptr;
  std::vector<SpeakerTick> ticks;  // ticks[k] is service tick k + 1
  int starts = 0;
  void tick() { ticks.push_back(speaker->queue().serviceTick()); }
};
VirtualClock clock;

class SpeakerOnVirtualClock : public testing::NativeEngineTest {
 protected:
  void SetUp() override {
    testing::NativeEngineTest::SetUp();
    clock = VirtualClock{};
    clock.speaker = &speaker;
    speaker.setWaitHook([] { clock.tick(); });
  }

  // The error a call raises, or nothing.
  static std::optional<ErrorCode> errorOf(std::int16_t f, float d) {
    Speaker* s = clock.speaker;
    const auto caught = catchRunTimeErrors([&] { s->tone(f, d); });
    if (!caught) return std::nullopt;
    resetEngine();
    return caught->code;
  }
  // Runs ticks until the service tick stops by itself.
  static void runUntilIdle() {
    while (clock.speaker->queue().snapshot().running()) clock.tick();
  }
  // The divisor sounding at each tick, 0 for silence, from tick `from` (1-based) to `to`.
  static std::vector<std::uint16_t> pitches(std::size_t from, std::size_t to) {
    std::vector<std::uint16_t> out;
    for (std::size_t k = from; k <= to; ++k) out.push_back(clock.ticks.at(k - 1).divisor);
    return out;
  }

  Speaker speaker{[] { ++clock.starts; }};
};

TEST_F(SpeakerOnVirtualClock, TitleSignalPlaysFourTonesBackToBackAndReturnsByTheBusyRule) {
  std::vector<std::size_t> returns;
  for (const std::int16_t f : {1800, 1200, 1500, 2000}) {
    speaker.tone(f, 1.0f);
    returns.push_back(clock.ticks.size());
  }
  // Two tones wait after the first two calls, which return at once; the third waits until the
  // first has one tick left, the fourth until the second has.
  EXPECT_EQ(returns, (std::vector<std::size_t>{0, 0, 33, 66}));
  EXPECT_EQ(clock.starts, 1);
  runUntilIdle();
  // Each tone sounds 33 service ticks, the next starting on the tick the last one ends.
  ASSERT_EQ(clock.ticks.size(), 133u);
  EXPECT_EQ(pitches(1, 33), std::vector<std::uint16_t>(33, 662));
  EXPECT_EQ(pitches(34, 66), std::vector<std::uint16_t>(33, 994));
  EXPECT_EQ(pitches(67, 99), std::vector<std::uint16_t>(33, 795));
  EXPECT_EQ(pitches(100, 132), std::vector<std::uint16_t>(33, 596));
  EXPECT_FALSE(clock.ticks[132].sounding);
  for (std::size_t k : {1u, 34u, 67u, 100u, 133u}) EXPECT_TRUE(clock.ticks[k - 1].pitchChanged) << k;
  EXPECT_FALSE(clock.ticks[1].pitchChanged);
  // Nothing waits and nothing sounds afterwards.
  clock.tick();
  EXPECT_FALSE(clock.ticks.back().sounding);
  EXPECT_FALSE(clock.ticks.back().pitchChanged);
}

TEST_F(SpeakerOnVirtualClock, ZeroDurationSilencesAtOnceWhateverTheFrequency) {
  for (const std::int16_t f : {1000, 5, -3, 0}) {
    speaker.tone(1800, 1.0f);
    speaker.tone(1200, 1.0f);
    clock.tick();
    ASSERT_TRUE(speaker.queue().snapshot().running());
    const std::size_t before = clock.ticks.size();
    EXPECT_EQ(errorOf(f, 0.0f), std::nullopt);
    EXPECT_EQ(clock.ticks.size(), before);  // no wait
    const SpeakerSnapshot s = speaker.queue().snapshot();
    EXPECT_EQ(s.waitingTones(), 0u);
    EXPECT_EQ(s.ticksLeft, 0u);
    EXPECT_FALSE(s.running());
    clock.tick();
    EXPECT_FALSE(clock.ticks.back().sounding);
  }
}

TEST_F(SpeakerOnVirtualClock, TooShortToneDoesNothingAtAll) {
  speaker.tone(1800, 1.0f);
  speaker.tone(1800, 1.0f);  // busy now: a call that waited would run ticks
  const SpeakerSnapshot before = speaker.queue().snapshot();
  EXPECT_EQ(errorOf(5, 0.02f), std::nullopt);  // n = 0: no wait, no frequency check
  EXPECT_EQ(errorOf(-1, 0.0227f), std::nullopt);
  EXPECT_EQ(clock.ticks.size(), 0u);
  EXPECT_EQ(speaker.queue().snapshot().word(), before.word());
}

TEST_F(SpeakerOnVirtualClock, SilentToneIsAWaitingEntryOfTheSameLength) {
  speaker.tone(0, 1.0f);
  EXPECT_EQ(speaker.queue().snapshot().waitingTones(), 1u);
  runUntilIdle();
  ASSERT_EQ(clock.ticks.size(), 34u);
  EXPECT_EQ(pitches(1, 33), std::vector<std::uint16_t>(33, silentDivisor));
}

TEST_F(SpeakerOnVirtualClock, FrequencyIsCheckedAfterTheWait) {
  speaker.tone(1800, 1.0f);
  speaker.tone(1800, 1.0f);
  EXPECT_EQ(errorOf(36, 1.0f), error::illegalFunctionCall);
  EXPECT_EQ(clock.ticks.size(), 33u);  // it waited for the first tone's last tick
  EXPECT_EQ(speaker.queue().snapshot().waitingTones(), 1u);  // and queued nothing
  for (const std::int16_t f : {1, -1, -32768}) EXPECT_EQ(errorOf(f, 1.0f), error::illegalFunctionCall) << f;
}

TEST(ToneDivisor, FollowsTheTimerClock) {
  EXPECT_EQ(toneDivisor(37), 32248);
  EXPECT_EQ(toneDivisor(32767), 36);
  EXPECT_EQ(toneDivisor(1800), 662);
  EXPECT_EQ(toneDivisor(1200), 994);
  EXPECT_EQ(toneDivisor(1500), 795);
  EXPECT_EQ(toneDivisor(2000), 596);
  EXPECT_EQ(toneDivisor(0), silentDivisor);
}

TEST_F(SpeakerOnVirtualClock, DurationRoundingCapsAndErrors) {
  const struct {
    float duration;
    std::optional<ErrorCode> error;
    std::uint16_t length;  // of the queued entry, 0 when nothing is queued
  } cases[] = {
      {1.0f, std::nullopt, 33},
      {0.75f, std::nullopt, 24},         // n = 16.5 rounds to even 16
      {1.25f, std::nullopt, 42},         // n = 27.5 rounds to even 28
      {0.02275f, std::nullopt, 1},       // n = 0.5005
      {1985.88f, std::nullopt, 65533},   // n = 43689
      {1985.95f, std::nullopt, 65535},   // n = 43691: the length is capped
      {65534.5f, std::nullopt, 65535},   // rounds to even 65534
      {65535.0f, std::nullopt, 65535},   // n capped at 65,535 first
      {65535.5f, error::illegalFunctionCall, 0},  // rounds to 65,536
      {1e9f, error::illegalFunctionCall, 0},
      {2147483648.0f, error::overflow, 0},        // beyond the 32-bit conversion
      {std::numeric_limits<float>::infinity(), error::overflow, 0},
      {-1.0f, error::illegalFunctionCall, 0},
      {-0.0f, error::illegalFunctionCall, 0},     // the sign decides
      {-1e-30f, error::illegalFunctionCall, 0},
  };
  for (const auto& c : cases) {
    speaker.stopSound();
    EXPECT_EQ(errorOf(1000, c.duration), c.error) << c.duration;
    const SpeakerSnapshot s = speaker.queue().snapshot();
    ASSERT_EQ(s.waitingTones(), c.length ? 1u : 0u) << c.duration;
    if (!c.length) continue;
    clock.tick();
    EXPECT_EQ(speaker.queue().snapshot().ticksLeft, c.length) << c.duration;
  }
}

TEST_F(SpeakerOnVirtualClock, CappedToneSoundsItsFullLength) {
  speaker.tone(1000, 65535.0f);
  runUntilIdle();
  EXPECT_EQ(clock.ticks.size(), 65536u);
  EXPECT_EQ(clock.ticks[65534].divisor, 1193);
  EXPECT_FALSE(clock.ticks[65535].sounding);
}

TEST_F(SpeakerOnVirtualClock, FullRingTakesNoMoreEntriesAndAToneWaitsForRoom) {
  SpeakerQueue& q = speaker.queue();
  int queued = 0;
  while (q.tryQueue(1, 100) != SpeakerQueue::QueueResult::full) ++queued;
  EXPECT_EQ(queued, 38);
  EXPECT_EQ(q.snapshot().bytesInUse(), 190u);
  speaker.tone(2000, 1.0f);
  // The call waited until one tone waits and the sounding one is in its last tick.
  const SpeakerSnapshot s = q.snapshot();
  EXPECT_EQ(clock.ticks.size(), 37u);
  EXPECT_EQ(s.waitingTones(), 2u);
  runUntilIdle();
  EXPECT_EQ(clock.ticks.size(), 38u + 33u + 1u);
  EXPECT_EQ(clock.ticks[38].divisor, 596);
}

// A real ticking thread against back-to-back tone calls: the queue never holds more than two
// entries, which a call returning on a torn view of the head and the ticks left would break.
TEST(SpeakerReturnRule, NoCallReturnsEarlyAtAToneChange) {
  prepareEnginePath(testing::nativePath);
  resetEngine();
  Speaker speaker;
  std::atomic<bool> done{false};
  std::atomic<unsigned> mostWaiting{0};
  std::thread ticker([&] {
    while (!done.load()) {
      speaker.queue().serviceTick();
      const unsigned waiting = speaker.queue().snapshot().waitingTones();
      if (waiting > mostWaiting.load()) mostWaiting.store(waiting);
    }
  });
  for (int i = 0; i < 3000; ++i) {
    speaker.tone(static_cast<std::int16_t>(1000 + i % 7), 0.05f);  // n = 1, one-tick entries
    const SpeakerSnapshot s = speaker.queue().snapshot();
    EXPECT_LE(s.waitingTones(), 2u);
  }
  done.store(true);
  ticker.join();
  EXPECT_LE(mostWaiting.load(), 2u);
  stopEngine();
}

}  // namespace
}  // namespace calcmeter
