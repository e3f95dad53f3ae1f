#pragma once
// The speaker's service: the service tick, every 2,048 cycles of the 1,193,180 Hz timer clock
// (about 1.7164 ms) while the queue has work, on a thread of its own paced by absolute
// CLOCK_MONOTONIC deadlines; and the sound, rendered tick by tick and handed to an output on a
// second thread, which opens the output too. Nothing the output does (an open that hangs, a
// write that blocks) can delay a tick, and so a tone call, which waits only for ticks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "clock/sound_output.hpp"
#include "clock/speaker_queue.hpp"
#include "clock/square_wave.hpp"

namespace calcmeter {

enum class SpeakerOutputState { opening, silence, soundServer, alsaDevice, consoleTone, recording };

struct SpeakerServiceOptions {
  SoundOutputOpener openOutput = openSystemSoundOutput;
  // Called on the tick thread after each service tick with the CLOCK_MONOTONIC time (ns) at
  // which the tick ran.
  std::function<void(std::int64_t, const SpeakerTick&)> onTick;
};

class SpeakerService {
 public:
  // Nanoseconds from the start of a run to its service tick k (ticks count from 0).
  static std::int64_t tickOffsetNs(std::uint64_t tick);

  explicit SpeakerService(SpeakerQueue& queue, SpeakerServiceOptions options = {});
  ~SpeakerService();
  SpeakerService(const SpeakerService&) = delete;
  SpeakerService& operator=(const SpeakerService&) = delete;

  // A tone found the service tick stopped: start it.
  void wake();

  // Ends the tick thread and the output. An output that is still opening, or stuck in a write,
  // is not waited for beyond a short grace: it is left to end with the process.
  void stop();

  SpeakerOutputState outputState() const;

  // The state the tick thread and the output thread share (speaker_service.cpp).
  struct Shared;

 private:
  void tickLoop();
  void runTicks();

  SpeakerQueue& queue_;
  std::shared_ptr<Shared> shared_;
  std::function<void(std::int64_t, const SpeakerTick&)> onTick_;
  std::atomic<std::uint32_t> wakeups_{0};
  std::atomic<bool> quit_{false};
  SquareWave wave_;
  std::thread tickThread_;
  bool stopped_ = false;
};

}  // namespace calcmeter
