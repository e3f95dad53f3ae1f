#pragma once
// The speaker's square wave as 16-bit mono samples at 48 kHz. Service tick k of a run covers the
// samples from tickStartSample(k) to tickStartSample(k + 1): 82 or 83 frames, placed by exact
// integer arithmetic so that the ticks never drift against the sample clock. The wave is
// band-limited (each edge smoothed by a two-sample polynomial step), and its phase runs on
// across pitch changes, so queued tones follow one another without a gap or a click.
#include <cstddef>
#include <cstdint>

#include "clock/speaker_queue.hpp"

namespace calcmeter {

class SquareWave {
 public:
  static constexpr std::uint32_t sampleRate = 48000;
  static constexpr std::size_t maxFramesPerTick = 83;
  static constexpr double amplitude = 9000.0;

  // The first sample of service tick k: floor(k x 48000 x 2048 / 1,193,180).
  static std::uint64_t tickStartSample(std::uint64_t tick);

  // A new run of the service tick: the speaker starts from rest.
  void restart();

  // Writes the samples of service tick `tick` of the run, sounding as `state` says, into
  // `out` (room for maxFramesPerTick); returns how many.
  std::size_t renderTick(std::uint64_t tick, const SpeakerTick& state, std::int16_t* out);

 private:
  double phase_ = 0.0;  // position in the period, 0 to 1; the high half comes first
  bool on_ = false;
};

}  // namespace calcmeter
