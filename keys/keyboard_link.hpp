#pragma once
// What the keyboard watch and the program share: single flags, each written as a whole, and the
// type-ahead ring. The watch reads only `intercepted` and `paused`; it writes the pressed marks,
// the requests, the event flag and the ring's tail. Everything else belongs to the program.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "keys/type_ahead.hpp"

namespace calcmeter {

inline constexpr int highestKeyNumber = 31;

class KeyboardLink {
 public:
  // `eventFlag` is the flag every statement boundary tests.
  explicit KeyboardLink(std::atomic<bool>& eventFlag);
  ~KeyboardLink();
  KeyboardLink(const KeyboardLink&) = delete;
  KeyboardLink& operator=(const KeyboardLink&) = delete;

  std::atomic<bool>& eventFlag;
  std::array<std::atomic<bool>, highestKeyNumber + 1> intercepted{};  // by key number
  std::array<std::atomic<bool>, highestKeyNumber + 1> pressedMark{};
  std::atomic<bool> paused{false};
  std::atomic<bool> pauseRequested{false};
  std::atomic<bool> pauseEndRequested{false};
  std::atomic<bool> echoToggleRequested{false};
  TypeAheadRing typeAhead;
  // Every fresh key press the watch has seen, taken or not: the end prompt waits for it to move.
  std::atomic<std::uint32_t> keyPresses{0};
  // Set when the watch has stopped reading (stopped, or the terminal hung up): no key will come.
  std::atomic<bool> watchEnded{false};

  // Sets the event flag after whatever the watch has marked (release ordering) and wakes a
  // program waiting for the watch.
  void raiseEvent();
  // Wakes a program waiting in waitForWatch.
  void wake();
  // Blocks until the watch has signalled since the last wait, or a termination request arrives.
  void waitForWatch();
  // The same, for at most `milliseconds`.
  void waitForWatchFor(int milliseconds);
  // The terminal the watch reads (-1: none). A waiting program wakes with the watch when bytes
  // arrive there and waits the few microseconds the watch takes to sort them, rather than a
  // second wake-up after it; in a stream of input (a paste) it waits for the wake-up alone.
  void setWatchedInput(int fd) { watchedInput_.store(fd, std::memory_order_release); }
  // How often the watch has woken the program so far.
  std::uint32_t wakeCount() const { return wakes_.load(std::memory_order_acquire); }

 private:
  bool awaitWakeAfterInput(std::uint32_t wakesBefore);
  void drainWakes();

  int wakeFd_;
  std::atomic<int> watchedInput_{-1};
  std::atomic<std::uint32_t> wakes_{0};
  // The waiting program's own: when a wait last ended with input and the wake-up after it.
  std::chrono::steady_clock::time_point lastWakeWithInput_{};
};

}  // namespace calcmeter
