// The speaker's service in real time: the service tick's pace, the sound it renders, and the
// tone calls' timing whatever the output does (records, is missing, or never finishes opening).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "support/engine_fixture.hpp"

#include "clock/speaker.hpp"
#include "clock/speaker_service.hpp"
#include "float/engine.hpp"
#include "recording_output.hpp"
#include "service_rig.hpp"
#include "tone_analysis.hpp"

namespace calcmeter {
namespace {

using testing::monotonicNs;

constexpr double tickMs = 2048 * 1000.0 / 1193180;

// The title signal through a real service; the times (ms from the first call) at which each
// call returned and at which the service went idle.
struct SignalTiming {
  std::vector<double> returns;
  double idle = 0;
};

SignalTiming playTitleSignal(Speaker& speaker) {
  SignalTiming timing;
  const std::int64_t start = monotonicNs();
  for (const std::int16_t f : {1800, 1200, 1500, 2000}) {
    speaker.tone(f, 1.0f);
    timing.returns.push_back(static_cast<double>(monotonicNs() - start) / 1e6);
  }
  while (speaker.queue().snapshot().running()) {
    const timespec pause{0, 100'000};
    nanosleep(&pause, nullptr);
  }
  timing.idle = static_cast<double>(monotonicNs() - start) / 1e6;
  return timing;
}

// Returns at ticks 0, 0, 33 and 66, idle at tick 133: never early, and late by less than a
// tone's length even on a busy machine.
void expectSignalTiming(const SignalTiming& t) {
  const double expected[] = {0, 0, 33 * tickMs, 66 * tickMs};
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(t.returns[i], expected[i] - 0.5) << "call " << i;
    EXPECT_LE(t.returns[i], expected[i] + 20) << "call " << i;
  }
  EXPECT_GE(t.idle, 133 * tickMs - 0.5);
  EXPECT_LE(t.idle, 133 * tickMs + 20);
}

// The earliest of the ticks' offsets from their ideal times: a late wake-up only adds to an
// offset, so the earliest shows where the run's clock stands.
double earliestOffsetMs(const std::vector<std::int64_t>& times, std::size_t from, std::size_t to) {
  double earliest = 1e300;
  for (std::size_t k = from; k < to; ++k) {
    earliest = std::min(earliest, static_cast<double>(times[k] - times[0]) / 1e6 - static_cast<double>(k) * tickMs);
  }
  return earliest;
}

using SpeakerServiceInRealTime = testing::NativeEngineTest;

TEST_F(SpeakerServiceInRealTime, PlaysTheTitleSignalGaplessIntoASampleOutput) {
  auto recording = std::make_shared<testing::Recording>();
  std::vector<std::int64_t> tickTimes;
  SpeakerServiceOptions options;
  options.openOutput = [recording] { return std::make_unique<testing::RecordingOutput>(recording); };
  options.onTick = [&](std::int64_t at, const SpeakerTick&) { tickTimes.push_back(at); };
  testing::ServiceRig rig(options);
  while (rig.service->outputState() == SpeakerOutputState::opening) std::this_thread::yield();
  ASSERT_EQ(rig.service->outputState(), SpeakerOutputState::recording);

  expectSignalTiming(playTitleSignal(rig.speaker));
  // Wait for the linger ticks to pass the sound on, then stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  rig.service->stop();
  testing::expectTitleSignal(testing::analyseTones(recording->copy(), SquareWave::sampleRate));
  // Absolute deadlines: the run's clock stands where it stood at its start. Deadlines taken
  // from each wake-up would fall behind by the wake-up latency at every tick.
  ASSERT_GT(tickTimes.size(), 180u);
  EXPECT_NEAR(earliestOffsetMs(tickTimes, 160, 180), earliestOffsetMs(tickTimes, 0, 20), 0.5);
}

TEST_F(SpeakerServiceInRealTime, KeepsItsTimingWithoutAnOutput) {
  SpeakerServiceOptions options;
  options.openOutput = [] { return std::unique_ptr<SoundOutput>(); };
  testing::ServiceRig rig(options);
  expectSignalTiming(playTitleSignal(rig.speaker));
  EXPECT_EQ(rig.service->outputState(), SpeakerOutputState::silence);
}

// An output that never finishes opening (a server that accepts and never answers) delays
// neither the tone calls nor the end of the service.
TEST_F(SpeakerServiceInRealTime, KeepsItsTimingWhileTheOutputHangsInItsOpening) {
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  SpeakerServiceOptions options;
  options.openOutput = [gate] {
    std::unique_lock<std::mutex> hold(gate->lock);
    gate->changed.wait(hold, [&] { return gate->open; });
    return std::unique_ptr<SoundOutput>();
  };
  testing::ServiceRig rig(options);
  expectSignalTiming(playTitleSignal(rig.speaker));
  EXPECT_EQ(rig.service->outputState(), SpeakerOutputState::opening);
  const std::int64_t before = monotonicNs();
  rig.service->stop();
  EXPECT_LT(static_cast<double>(monotonicNs() - before) / 1e6, 500.0);
  {
    std::lock_guard<std::mutex> hold(gate->lock);
    gate->open = true;
  }
  gate->changed.notify_all();
}

}  // namespace
}  // namespace calcmeter
