/*
 * Passes tones from the program to the service tick through compare-and-swap loops on one shared
 * word. Each loop edits a decoded copy and publishes it whole, or starts again from the reloaded
 * word if the exchange fails. Threads blocked on the word are woken after a published change.
 */
#include "clock/speaker_queue.hpp"

namespace calcmeter {
namespace {
constexpr unsigned ringBytes = SpeakerSnapshot::ringBytes;
}

void SpeakerQueue::writeEntry(unsigned at, std::uint16_t length, std::uint16_t divisor) {
  const std::uint8_t bytes[SpeakerSnapshot::entryBytes] = {
      toneKind, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
      static_cast<std::uint8_t>(divisor), static_cast<std::uint8_t>(divisor >> 8)};
  for (unsigned i = 0; i < SpeakerSnapshot::entryBytes; ++i) {
    // Since 192 is no multiple of 5, an entry can straddle the end: one at 190 fills 190, 191, 0,
    // 1 and 2.
    ring_[(at + i) % ringBytes].store(bytes[i], std::memory_order_relaxed);
  }
}

std::uint16_t SpeakerQueue::readField(unsigned at) const {
  const unsigned low = ring_[at % ringBytes].load(std::memory_order_relaxed);
  const unsigned high = ring_[(at + 1) % ringBytes].load(std::memory_order_relaxed);
  return static_cast<std::uint16_t>(low | high << 8);
}

SpeakerQueue::QueueResult SpeakerQueue::tryQueue(std::uint16_t length, std::uint16_t divisor) {
  std::uint32_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    SpeakerSnapshot s = SpeakerSnapshot::of(word);
    if (s.full()) return QueueResult::full;
    // The new entry's bytes lie outside the entries in use: at most 187 bytes are in use.
    writeEntry(s.tail, length, divisor);
    // Must be read before the tail moves, because running() is true for a non-empty ring.
    const bool wasRunning = s.running();
    s.tail = static_cast<std::uint8_t>((s.tail + SpeakerSnapshot::entryBytes) % ringBytes);
    // After a failure, fullness and wasRunning are judged anew from the reloaded word.
    if (word_.compare_exchange_weak(word, s.word(), std::memory_order_acq_rel, std::memory_order_acquire)) {
      word_.notify_all();
      return wasRunning ? QueueResult::queued : QueueResult::queuedAndStarted;
    }
  }
}

void SpeakerQueue::stop() {
  std::uint32_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    SpeakerSnapshot s = SpeakerSnapshot::of(word);
    s.head = s.tail;
    s.ticksLeft = 0;
    if (word_.compare_exchange_weak(word, s.word(), std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
  word_.notify_all();
}

SpeakerTick SpeakerQueue::serviceTick() {
  std::uint32_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    SpeakerSnapshot s = SpeakerSnapshot::of(word);
    std::uint16_t divisor = sounding_;
    bool sounding = true;
    bool took = false;
    // An entry of length 3 is taken with 3 ticks left, drops to 2, then 1; the tick that reaches 0
    // takes the next entry at once, leaving no gap.
    if (s.ticksLeft > 0) --s.ticksLeft;
    if (s.ticksLeft == 0) {
      if (s.head == s.tail) {
        sounding = false;
      } else {
        // Take the next entry: its length becomes the ticks left, its divisor the pitch.
        s.ticksLeft = readField(s.head + 1u);
        divisor = readField(s.head + 3u);
        s.head = static_cast<std::uint8_t>((s.head + SpeakerSnapshot::entryBytes) % ringBytes);
        took = true;
      }
    }
    const std::uint32_t next = s.word();
    // An idle tick leaves the word unchanged and skips the exchange. The members below are set
    // only after success, so a retry still starts from the previous tick's values.
    if (next == word || word_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_acquire)) {
      if (next != word) word_.notify_all();
      const SpeakerTick tick{sounding, sounding ? divisor : std::uint16_t{0}, took || sounding != wasSounding_};
      sounding_ = divisor;
      wasSounding_ = sounding;
      return tick;
    }
  }
}

}  // namespace calcmeter
