#include "keys/keyboard_link.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "runtime/start_failure.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {

KeyboardLink::KeyboardLink(std::atomic<bool>& flag)
    : eventFlag(flag),
      wakeFd_(acquired(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "a wake-up descriptor for the keyboard")) {}

KeyboardLink::~KeyboardLink() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void KeyboardLink::raiseEvent() {
  eventFlag.store(true, std::memory_order_release);
  wake();
}

void KeyboardLink::wake() {
  wakes_.fetch_add(1, std::memory_order_release);
  const std::uint64_t one = 1;
  // A full counter still reads as readable, so a failed write loses no wake-up.
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void KeyboardLink::waitForWatch() { waitForWatchFor(-1); }

namespace {

using Clock = std::chrono::steady_clock;

// How long a program woken by input waits for the watch to sort it: far longer than the watch
// takes, and short enough that input without a wake-up (a key release, a terminal's reply)
// costs next to nothing.
constexpr auto watchSortingTime = std::chrono::microseconds(1000);
// Within this time of a wake-up that came with input, input comes in a stream (a paste) and the
// program waits for the wake-up alone: waking with the watch would spin beside every read
// (keys_paste_bench: 42 -> 30 ns a byte). A key typed by hand comes later and finds the program
// watching the terminal again.
constexpr auto inputStreamSpell = std::chrono::milliseconds(20);

int pollFor(pollfd* watched, nfds_t count, int milliseconds) {
  int ready;
  while ((ready = poll(watched, count, milliseconds)) < 0 && errno == EINTR) {
  }
  return ready;
}

}  // namespace

void KeyboardLink::waitForWatchFor(int milliseconds) {
  const auto start = Clock::now();
  const std::uint32_t wakesBefore = wakes_.load(std::memory_order_acquire);
  pollfd watched[3] = {{wakeFd_, POLLIN, 0}, {terminationWakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
  if (!watchEnded.load(std::memory_order_acquire) && start - lastWakeWithInput_ >= inputStreamSpell) {
    watched[2].fd = watchedInput_.load(std::memory_order_acquire);
  }
  // poll passes over the entries whose descriptor is negative.
  pollFor(watched, 3, milliseconds);
  const bool inputOnly = watched[0].revents == 0 && watched[1].revents == 0 && watched[2].revents != 0;
  const bool wokenWithInput = inputOnly && awaitWakeAfterInput(wakesBefore);
  if (wokenWithInput) lastWakeWithInput_ = Clock::now();
  if (inputOnly && !wokenWithInput) {
    // Input the watch does not wake for: the wait goes on, for the wake-up alone.
    int left = milliseconds;
    if (milliseconds >= 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      left = spent >= milliseconds ? 0 : milliseconds - static_cast<int>(spent);
    }
    pollFor(watched, 2, left);
  }
  drainWakes();
}

// Spins until the watch wakes the program, for at most the time the watch takes to sort input.
bool KeyboardLink::awaitWakeAfterInput(std::uint32_t wakesBefore) {
  const auto deadline = Clock::now() + watchSortingTime;
  while (wakes_.load(std::memory_order_acquire) == wakesBefore) {
    if (Clock::now() >= deadline) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return true;
}

void KeyboardLink::drainWakes() {
  std::uint64_t drained = 0;
  [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &drained, sizeof drained);
}

}  // namespace calcmeter
