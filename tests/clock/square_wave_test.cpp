// The rendered square wave: ticks placed by sample count without drift, the pitch of a divisor,
// the phase carried across a pitch change, and silence where nothing can be heard.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "clock/square_wave.hpp"
#include "tone_analysis.hpp"

namespace calcmeter {
namespace {

TEST(SquareWaveTicks, EachTickIs82Or83FramesAndNoneDrift) {
  EXPECT_EQ(SquareWave::tickStartSample(0), 0u);
  EXPECT_EQ(SquareWave::tickStartSample(1), 82u);
  EXPECT_EQ(SquareWave::tickStartSample(33), 2718u);  // 33 x 82.39
  for (std::uint64_t k = 0; k < 5000; ++k) {
    const std::uint64_t frames = SquareWave::tickStartSample(k + 1) - SquareWave::tickStartSample(k);
    ASSERT_TRUE(frames == 82 || frames == 83) << k;
  }
  // 1,193,180 ticks are 2,048 seconds exactly, and far later ticks still land on the formula.
  EXPECT_EQ(SquareWave::tickStartSample(1193180), 2048u * 48000u);
  const std::uint64_t late = 1193180ull * 1000000 + 12345;
  EXPECT_EQ(SquareWave::tickStartSample(late), 2048ull * 48000 * 1000000 + 12345ull * 98304000 / 1193180);
}

std::vector<std::int16_t> render(SquareWave& wave, std::uint64_t from, std::uint64_t ticks, SpeakerTick state) {
  std::vector<std::int16_t> out;
  std::int16_t buffer[SquareWave::maxFramesPerTick];
  for (std::uint64_t k = from; k < from + ticks; ++k) {
    const std::size_t n = wave.renderTick(k, state, buffer);
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

TEST(SquareWaveSound, TonesFollowWithoutGapAtTheirPitch) {
  SquareWave wave;
  wave.restart();
  std::vector<std::int16_t> all;
  const std::uint16_t divisors[] = {662, 994, 795, 596};
  for (int t = 0; t < 4; ++t) {
    const auto part = render(wave, 33u * t, 33, {true, divisors[t], true});
    all.insert(all.end(), part.begin(), part.end());
  }
  testing::expectTitleSignal(testing::analyseTones(all, SquareWave::sampleRate));
  // The phase runs on at a pitch change: no step there is larger than an edge of the wave.
  int largestStep = 0, stepAtChange = 0;
  for (std::size_t i = 1; i < all.size(); ++i) largestStep = std::max(largestStep, std::abs(all[i] - all[i - 1]));
  for (int t = 1; t < 4; ++t) {
    const std::size_t at = SquareWave::tickStartSample(33u * t);
    stepAtChange = std::max(stepAtChange, std::abs(all[at] - all[at - 1]));
  }
  EXPECT_LE(stepAtChange, largestStep);
  // Band-limited: an edge passes through values between the two levels; the naive wave has none.
  int between = 0;
  for (std::int16_t v : all) between += std::abs(v) < SquareWave::amplitude * 0.9 && v != 0;
  EXPECT_GT(between, 200);
}

// Each edge only moves between the two levels: the samples never leave them, whatever the pitch,
// and between its edges a tone well below half the sample rate reaches its level.
TEST(SquareWaveSound, EveryEdgeStaysBetweenTheTwoLevels) {
  for (const std::uint16_t divisor : {37, 40, 50, 60, 100, 200, 596, 662, 795, 994, 5000, 65535}) {
    SquareWave wave;
    wave.restart();
    const auto samples = render(wave, 0, 66, {true, divisor, true});
    int peak = 0;
    for (const std::int16_t v : samples) peak = std::max(peak, std::abs(int{v}));
    EXPECT_LE(peak, SquareWave::amplitude) << "divisor " << divisor;
    if (divisor >= 100) {
      EXPECT_GE(peak, SquareWave::amplitude * 0.99) << "divisor " << divisor;
    }
  }
}

TEST(SquareWaveSound, SilenceAndInaudiblePitchesRenderZeros) {
  SquareWave wave;
  wave.restart();
  for (const SpeakerTick state : {SpeakerTick{false, 0, true}, SpeakerTick{true, 18, true}, SpeakerTick{true, 36, true}}) {
    for (std::int16_t v : render(wave, 0, 40, state)) ASSERT_EQ(v, 0) << state.divisor;
  }
}

}  // namespace
}  // namespace calcmeter
