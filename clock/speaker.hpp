#pragma once
// The program's tone call and its speaker queue: the steps of a tone in their fixed order, the
// wait while the speaker is busy and the return rule. Producing the ticks and the sound is the
// service's work (speaker_service.hpp); a test drives the ticks itself.
#include <atomic>
#include <cstdint>
#include <functional>

#include "clock/speaker_queue.hpp"

namespace calcmeter {

// The timer clock's rate, and the divisor of the inaudible entry that f = 0 queues.
inline constexpr std::uint32_t timerClockHz = 1'193'180;
inline constexpr std::uint16_t silentDivisor = 18;  // 1,193,180 / 65,535

// The divisor for a frequency in hertz: 1,193,180 / f for 37 to 32,767, the silent divisor for 0;
// any other frequency raises "Illegal function call".
std::uint16_t toneDivisor(std::int16_t frequency);

// The length an entry sounds, in service ticks, for n = 22 x duration: n + n / 2, at most 65,535.
constexpr std::uint16_t entryLength(std::uint16_t n) {
  const std::uint32_t length = std::uint32_t{n} + n / 2u;
  return static_cast<std::uint16_t>(length > 65535 ? 65535 : length);
}

class Speaker {
 public:
  using WaitHook = void (*)();

  // startService runs when a tone finds the service tick stopped (it may be empty).
  explicit Speaker(std::function<void()> startService = {});
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // tone(frequency in Hz, duration in clock ticks), in this order: a negative duration (sign
  // set) raises "Illegal function call"; 0 stops the sound; the duration's checks and n in the
  // engine; n = 0 returns; the wait while busy, running the wait hook each round; the frequency's
  // check; the entry queued (waiting while the ring is full); the service started.
  void tone(std::int16_t frequency, float duration);

  // Empties the queue and silences the speaker at once.
  void stopSound();

  // Runs in every round of a tone's wait (the keyboard takes in trapped presses there).
  void setWaitHook(WaitHook hook) { waitHook_.store(hook); }

  SpeakerQueue& queue() { return queue_; }

 private:
  void waitWhileBusy();
  void queueEntry(std::uint16_t length, std::uint16_t divisor);
  void waitRound(const SpeakerSnapshot& seen);

  SpeakerQueue queue_;
  std::atomic<WaitHook> waitHook_{nullptr};
  std::function<void()> startService_;
};

}  // namespace calcmeter
