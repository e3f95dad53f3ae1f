#include "keys/keyboard_link.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/termination.hpp"

namespace calcmeter {

KeyboardLink::KeyboardLink(std::atomic<bool>& flag) : eventFlag(flag), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

KeyboardLink::~KeyboardLink() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void KeyboardLink::raiseEvent() {
  eventFlag.store(true, std::memory_order_release);
  wake();
}

void KeyboardLink::wake() {
  const std::uint64_t one = 1;
  // A full counter still reads as readable, so a failed write loses no wake-up.
  [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void KeyboardLink::waitForWatch() { waitForWatchFor(-1); }

void KeyboardLink::waitForWatchFor(int milliseconds) {
  waitReadableOrTermination(wakeFd_, milliseconds);
  std::uint64_t drained = 0;
  [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &drained, sizeof drained);
}

}  // namespace calcmeter
