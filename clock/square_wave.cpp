#include "clock/square_wave.hpp"

#include <cmath>

#include "clock/speaker.hpp"

namespace calcmeter {
namespace {

constexpr std::uint64_t samplesPerTickNumerator = std::uint64_t{SquareWave::sampleRate} * 2048;

// The correction that turns the jump of an edge at phase 0 into a smooth two-sample step; t is
// the phase, dt the phase advance per sample.
double edgeCorrection(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

std::uint64_t SquareWave::tickStartSample(std::uint64_t tick) {
  // Split so the product stays within 64 bits for any run length.
  const std::uint64_t whole = tick / timerClockHz;
  const std::uint64_t rest = tick % timerClockHz;
  return whole * samplesPerTickNumerator + rest * samplesPerTickNumerator / timerClockHz;
}

void SquareWave::restart() {
  phase_ = 0.0;
  on_ = false;
}

std::size_t SquareWave::renderTick(std::uint64_t tick, const SpeakerTick& state, std::int16_t* out) {
  const std::size_t frames = static_cast<std::size_t>(tickStartSample(tick + 1) - tickStartSample(tick));
  if (!state.sounding) {
    on_ = false;
    phase_ = 0.0;
    for (std::size_t i = 0; i < frames; ++i) out[i] = 0;
    return frames;
  }
  on_ = true;
  const double dt = static_cast<double>(timerClockHz) / (static_cast<double>(state.divisor) * sampleRate);
  for (std::size_t i = 0; i < frames; ++i) {
    double value = 0.0;
    // Above half the sample rate nothing of the wave can be heard or represented.
    if (dt < 0.5) {
      double opposite = phase_ + 0.5;
      if (opposite >= 1.0) opposite -= 1.0;
      value = (phase_ < 0.5 ? 1.0 : -1.0) + edgeCorrection(phase_, dt) - edgeCorrection(opposite, dt);
    }
    out[i] = static_cast<std::int16_t>(std::lround(value * amplitude));
    phase_ += dt;
    phase_ -= std::floor(phase_);
  }
  return frames;
}

}  // namespace calcmeter
