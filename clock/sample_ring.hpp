#pragma once
// Samples on their way from the service tick to the sound output: a single-producer,
// single-consumer ring. The producer never waits: samples that find the ring full are dropped
// (the output is not keeping up, or is still opening), and the ring remembers that it overflowed. The consumer sleeps on the ring's signal,
// which every write and every wake-up advances.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace calcmeter {

class SampleRing {
 public:
  static constexpr std::uint32_t capacity = 16384;  // about a third of a second

  // Producer.
  void write(const std::int16_t* samples, std::size_t count) {
    const std::uint32_t w = written_.load(std::memory_order_relaxed);
    const std::uint32_t r = read_.load(std::memory_order_acquire);
    const std::size_t room = capacity - (w - r);
    if (count > room) {
      count = room;
      overflowed_.store(true, std::memory_order_relaxed);
    }
    for (std::size_t i = 0; i < count; ++i) samples_[(w + i) % capacity] = samples[i];
    written_.store(w + static_cast<std::uint32_t>(count), std::memory_order_release);
    wake();
  }

  // Consumer: takes up to `limit` samples; 0 when the ring is empty.
  std::size_t read(std::int16_t* into, std::size_t limit) {
    const std::uint32_t r = read_.load(std::memory_order_relaxed);
    const std::uint32_t w = written_.load(std::memory_order_acquire);
    const std::size_t count = std::min<std::size_t>(limit, w - r);
    for (std::size_t i = 0; i < count; ++i) into[i] = samples_[(r + i) % capacity];
    read_.store(r + static_cast<std::uint32_t>(count), std::memory_order_release);
    return count;
  }

  // Consumer: forgets what is waiting.
  void discard() { read_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }

  // Consumer: whether samples were dropped since the last call.
  bool takeOverflow() { return overflowed_.exchange(false, std::memory_order_relaxed); }

  std::uint32_t signal() const { return signal_.load(std::memory_order_acquire); }
  void waitForSignal(std::uint32_t seen) const { signal_.wait(seen, std::memory_order_acquire); }
  void wake() {
    signal_.fetch_add(1, std::memory_order_acq_rel);
    signal_.notify_one();
  }

 private:
  std::array<std::int16_t, capacity> samples_{};
  std::atomic<std::uint32_t> written_{0};
  std::atomic<std::uint32_t> read_{0};
  std::atomic<std::uint32_t> signal_{0};
  std::atomic<bool> overflowed_{false};
};

}  // namespace calcmeter
