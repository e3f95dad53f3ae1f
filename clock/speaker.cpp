/*
 * Turns a tone call into a queue entry: a length derived from the service ticks and a timer
 * divisor. The call first waits until the speaker is no longer busy, then queues; both loops sleep
 * through the same round, which also runs the hook and honours termination requests.
 */
#include "clock/speaker.hpp"

#include <bit>
#include <utility>

#include "clock/engine_arithmetic.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {

std::uint16_t toneDivisor(std::int16_t frequency) {
  if (frequency == 0) return silentDivisor;
  // Negative frequencies fail here too; the lowest accepted, 37, gives 1193180 / 37 = 32248, which
  // fits 16 bits.
  if (frequency < 37) raiseError(error::illegalFunctionCall);
  return static_cast<std::uint16_t>(timerClockHz / static_cast<std::uint32_t>(frequency));
}

Speaker::Speaker(std::function<void()> startService) : startService_(std::move(startService)) {}

void Speaker::tone(std::int16_t frequency, float duration) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(duration);
  // Testing the sign bit rejects -0.0 as well, which a comparison with zero would let through.
  if (bits & 0x8000'0000U) raiseError(error::illegalFunctionCall);
  if (bits == 0) {
    stopSound();
    return;
  }
  const std::uint16_t n = toneServiceTicksInEngine(duration);
  // For example, 22 x 0.02 = 0.44 rounds to 0: the call returns without waiting or checking the
  // frequency.
  if (n == 0) return;
  waitWhileBusy();
  const std::uint16_t divisor = toneDivisor(frequency);
  queueEntry(entryLength(n), divisor);
}

void Speaker::stopSound() { queue_.stop(); }

// One round of a wait: the hook, a termination request, then sleep until the service tick
// changes the queue (it does so on every tick while it runs).
void Speaker::waitRound(const SpeakerSnapshot& seen) {
  if (const WaitHook hook = waitHook_.load()) hook();
  endIfTerminationRequested();
  queue_.waitForChange(seen);
}

void Speaker::waitWhileBusy() {
  for (;;) {
    const SpeakerSnapshot now = queue_.snapshot();
    if (!now.busy()) return;
    waitRound(now);
  }
}

void Speaker::queueEntry(std::uint16_t length, std::uint16_t divisor) {
  for (;;) {
    const SpeakerSnapshot now = queue_.snapshot();
    if (now.full()) {
      waitRound(now);
      continue;
    }
    const SpeakerQueue::QueueResult result = queue_.tryQueue(length, divisor);
    // The queue can fill after the snapshot, so look again.
    if (result == SpeakerQueue::QueueResult::full) continue;
    if (result == SpeakerQueue::QueueResult::queuedAndStarted && startService_) startService_();
    return;
  }
}

}  // namespace calcmeter
