#include "runtime/write_all.hpp"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace calcmeter {
namespace {

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
// How often a wait for room looks whether the end has limited it: only while a terminal is full.
constexpr std::int64_t lookMilliseconds = 100;

std::atomic<std::int64_t> waitsEndAt{never};  // CLOCK_MONOTONIC, in milliseconds
std::atomic<bool> writesEnded{false};

// The terminal's last bytes since the end began (the protocol's pop, the restore: some forty
// bytes), for a discard of the queue to write again.
std::atomic<bool> endBegun{false};
char lastBytes[256];
std::atomic<std::size_t> lastLength{0};

// Async-signal-safe: each caller copies into a range of its own.
bool remember(std::string_view bytes) {
  if (!endBegun.load()) return false;
  const std::size_t at = lastLength.fetch_add(bytes.size());
  if (at + bytes.size() > sizeof lastBytes) {
    lastLength.fetch_sub(bytes.size());
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) lastBytes[at + i] = bytes[i];
  return true;
}

std::int64_t nowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Waits until fd has room; false when it cannot (a failed poll) or neither `endAt` nor the
// program's end allows a longer wait.
bool waitForRoom(int fd, std::int64_t endAt) {
  for (;;) {
    const std::int64_t end = std::min(endAt, waitsEndAt.load(std::memory_order_relaxed));
    const std::int64_t left = end == never ? lookMilliseconds : end - nowMilliseconds();
    if (left <= 0) return false;
    pollfd room{fd, POLLOUT, 0};
    const int ready = poll(&room, 1, static_cast<int>(std::min(left, lookMilliseconds)));
    if (ready > 0) return true;  // room, or a failure the write reports
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool writeAllUntil(int fd, std::string_view bytes, std::int64_t endAt) {
  while (!bytes.empty()) {
    if (writesEnded.load(std::memory_order_relaxed)) return false;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waitForRoom(fd, endAt)) continue;
      return false;
    }
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Also after endAllWrites: for the last bytes themselves.
bool writeWithoutWaiting(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) { return writeAllUntil(fd, bytes, never); }

bool writeAllWithin(int fd, std::string_view bytes, int milliseconds) {
  return writeAllUntil(fd, bytes, nowMilliseconds() + milliseconds);
}

void limitWaitsForRoom(int milliseconds) {
  waitsEndAt.store(nowMilliseconds() + milliseconds);
  endBegun.store(true);
}

void endAllWrites() {
  writesEnded.store(true);
  endBegun.store(true);
}

void writeLastBytes(int fd, std::string_view bytes, bool mayWait) {
  const bool remembered = remember(bytes);
  if (mayWait ? writeAll(fd, bytes) : writeWithoutWaiting(fd, bytes)) return;
  if (tcflush(fd, TCOFLUSH) != 0) return;
  // CAN first: it ends any control sequence the discarded output broke off. The last bytes
  // written before these were discarded with the rest: they come again.
  writeWithoutWaiting(fd, "\x18");
  writeWithoutWaiting(fd, std::string_view(lastBytes, std::min(lastLength.load(), sizeof lastBytes)));
  if (!remembered) writeWithoutWaiting(fd, bytes);
}

}  // namespace calcmeter
