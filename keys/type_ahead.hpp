#pragma once
// The type-ahead buffer: keys no trap took, in typing order, until pollKey reads them. One writer
// (the keyboard watch) and one reader (the program); lock-free, each side owning its own index.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace calcmeter {

// A character code (1 to 255), or character 0 and the key's extended code.
struct TypeAheadKey {
  std::uint8_t character;
  std::uint8_t extendedCode;
  friend bool operator==(const TypeAheadKey&, const TypeAheadKey&) = default;
};

class TypeAheadRing {
 public:
  // The PC keyboard's buffer held 15 keys; further keys were dropped with a beep.
  static constexpr std::uint32_t capacity = 15;

  // Writer side. False when the ring is full: the key is dropped.
  bool push(TypeAheadKey key) {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == capacity) return false;
    slots_[tail % slotCount] = key;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Reader side.
  std::optional<TypeAheadKey> pop() {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
    const TypeAheadKey key = slots_[head % slotCount];
    head_.store(head + 1, std::memory_order_release);
    return key;
  }

 private:
  // A power of two, so the free-running indices stay consistent when they wrap.
  static constexpr std::uint32_t slotCount = 16;
  static_assert(capacity < slotCount);

  std::array<TypeAheadKey, slotCount> slots_{};
  alignas(64) std::atomic<std::uint32_t> head_{0};  // next to read; written by the reader
  alignas(64) std::atomic<std::uint32_t> tail_{0};  // next to write; written by the writer
};

}  // namespace calcmeter
