#pragma once
// The speaker queue: a 192-byte ring of 5-byte entries (kind, length, divisor), filled by the
// program's tone calls and emptied by the service tick.
//
// Sharing without locks. The ring's head (the next entry the service tick takes), its tail (where
// the next tone goes) and the ticks left of the sounding entry live together in one 32-bit atomic
// word; every change of the queue is one compare-and-swap of that word. So a tone call that
// reads the word sees the waiting-tones count and the ticks left of the same moment: it never
// sees the next entry taken without its new ticks left, and never returns early at a tone
// change. The entry bytes are written before the word that publishes them and are themselves
// atomic, so a service tick that read an entry the program emptied meanwhile only loses its
// compare-and-swap.
//
// One producer (the program's flow: tone and stopSound) and one consumer (the service tick).
#include <array>
#include <atomic>
#include <cstdint>

namespace calcmeter {

// The state of the queue at one moment, decoded from the shared word.
struct SpeakerSnapshot {
  std::uint8_t head = 0;
  std::uint8_t tail = 0;
  std::uint16_t ticksLeft = 0;

  static constexpr unsigned ringBytes = 192;
  static constexpr unsigned entryBytes = 5;
  // Full while more than this many bytes are in use: at most 38 entries.
  static constexpr unsigned fullAbove = 187;

  constexpr unsigned bytesInUse() const { return (tail + ringBytes - head) % ringBytes; }
  constexpr unsigned waitingTones() const { return bytesInUse() / entryBytes; }
  constexpr bool full() const { return bytesInUse() > fullAbove; }
  // The service tick runs while an entry sounds or one waits; an entry that sounds has at least
  // one tick left.
  constexpr bool running() const { return ticksLeft > 0 || head != tail; }
  // A tone call waits while two or more tones wait or the sounding one has two or more ticks left.
  constexpr bool busy() const { return waitingTones() >= 2 || ticksLeft >= 2; }

  constexpr std::uint32_t word() const {
    return std::uint32_t{head} | std::uint32_t{tail} << 8 | std::uint32_t{ticksLeft} << 16;
  }
  static constexpr SpeakerSnapshot of(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint16_t>(word >> 16)};
  }
};

// What one service tick leaves the speaker doing until the next.
struct SpeakerTick {
  bool sounding = false;
  std::uint16_t divisor = 0;  // the period in cycles of the 1,193,180 Hz timer clock
  bool pitchChanged = false;  // an entry was taken or the sound stopped at this tick

  bool operator==(const SpeakerTick&) const = default;
};

class SpeakerQueue {
 public:
  static constexpr std::uint8_t toneKind = 1;

  SpeakerQueue() = default;
  SpeakerQueue(const SpeakerQueue&) = delete;
  SpeakerQueue& operator=(const SpeakerQueue&) = delete;

  SpeakerSnapshot snapshot() const { return SpeakerSnapshot::of(word_.load(std::memory_order_acquire)); }

  // Blocks until the shared word differs from `seen` (the word of a snapshot taken before).
  void waitForChange(const SpeakerSnapshot& seen) const { word_.wait(seen.word(), std::memory_order_acquire); }

  enum class QueueResult { full, queued, queuedAndStarted };
  // Program side: appends an entry unless the ring is full. queuedAndStarted when the service
  // tick was not running before, so the caller must start it.
  QueueResult tryQueue(std::uint16_t length, std::uint16_t divisor);

  // Program side: empties the queue and clears the ticks left; the service tick stops at its
  // next run.
  void stop();

  // Service side: one service tick.
  SpeakerTick serviceTick();

 private:
  void writeEntry(unsigned at, std::uint16_t length, std::uint16_t divisor);
  std::uint16_t readField(unsigned at) const;

  std::atomic<std::uint32_t> word_{0};
  std::array<std::atomic<std::uint8_t>, SpeakerSnapshot::ringBytes> ring_{};
  // Service side only: the divisor of the sounding entry.
  std::uint16_t sounding_ = 0;
  bool wasSounding_ = false;
};

}  // namespace calcmeter
