#include "keys/watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "keys/control_sequence.hpp"
#include "keys/watch_steps.hpp"
#include "runtime/start_failure.hpp"
#include "runtime/write_all.hpp"

namespace calcmeter {
namespace {

// The protocol query, then a request every terminal answers: a protocol reply before the
// device-attributes reply means the terminal has the protocol.
constexpr std::string_view protocolQuery = "\x1b[?u\x1b[c";
constexpr std::string_view protocolPush = "\x1b[>3u";
constexpr std::string_view bell = "\a";
// A pseudo-terminal's line discipline holds 4096 bytes: a read this large takes all it has.
// keys_paste_bench: 512 -> 4096 bytes a read, 65 -> 42 ns of processor time a byte.
constexpr std::size_t readSize = 4096;
// Keys dropped within this time of the last drop belong to the same burst and ring no bell of
// their own: the reads of a paste come back to back, keys typed by hand further apart.
constexpr auto burstGap = std::chrono::milliseconds(150);

int duplicate(int fd, const char* what) { return fd >= 0 ? acquired(fcntl(fd, F_DUPFD_CLOEXEC, 3), what) : -1; }

}  // namespace

KeyboardWatch::KeyboardWatch(KeyboardLink& link, int terminalFd, int outputFd, WatchOptions options)
    : link_(link),
      terminalFd_(duplicate(terminalFd, "a descriptor for the keyboard watch's input")),
      outputFd_(duplicate(outputFd, "a descriptor for the keyboard watch's output")),
      stopFd_(acquired(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "a wake-up descriptor for the keyboard watch")),
      options_(options),
      decoder_(options.family) {
  link_.watchEnded.store(false);
  link_.setWatchedInput(terminalFd_);
  thread_ = startServiceThread("a thread for the keyboard watch", [this] { run(); });
}

KeyboardWatch::~KeyboardWatch() {
  stop();
  for (int fd : {terminalFd_, outputFd_, stopFd_}) {
    if (fd >= 0) close(fd);
  }
}

void KeyboardWatch::stop() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(stopFd_, &one, sizeof one);
  thread_.join();
  link_.setWatchedInput(-1);
  if (protocolOn_.exchange(false)) {
    std::atomic<int>* announcement = options_.protocolFdAnnouncement;
    // The protocol's pop is one of the terminal's last bytes: a terminal that takes nothing
    // more still gets it, in place of what it did not take.
    if ((announcement == nullptr || announcement->exchange(-1) >= 0) && outputFd_ >= 0) {
      writeLastBytes(outputFd_, keyboardProtocolPop, true);
    }
  }
}

void KeyboardWatch::send(std::string_view text) const {
  if (outputFd_ >= 0) writeAll(outputFd_, text);
}

void KeyboardWatch::run() {
  if (options_.askForKeyboardProtocol && outputFd_ >= 0) {
    awaitingProtocolReply_ = true;
    send(protocolQuery);
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point escapeDeadline{};
  for (;;) {
    int timeout = -1;
    if (decoder_.hasPending()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(escapeDeadline - Clock::now());
      timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd watched[3] = {{terminalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {options_.protocolAgainFd, POLLIN, 0}};
    const int ready = poll(watched, options_.protocolAgainFd >= 0 ? 3 : 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (watched[1].revents != 0) {
      takeInLastReplies();
      break;
    }
    if (watched[2].revents != 0) {
      protocolAgain();
      continue;
    }
    if (ready == 0) {
      decoder_.flush([this](const DecodeResult& r, std::span<const std::uint8_t> b) { handle(r, b); });
      finishBatch();
    } else if (watched[0].revents & POLLIN) {
      readTerminal();
      if (terminalFd_ < 0) break;
      // The timeout runs from the last byte of an unfinished key.
      if (decoder_.hasPending()) escapeDeadline = Clock::now() + options_.escapeTimeout;
    } else {
      break;  // hung up or closed: no key will come
    }
  }
  link_.watchEnded.store(true, std::memory_order_release);
  link_.wake();
}

// The stop: replies to the start-up queries still on their way are waited for (the
// device-attributes reply comes last), then the terminal's input is emptied, so that nothing
// the terminal sent is left for the shell.
void KeyboardWatch::takeInLastReplies() {
  stopping_ = true;
  if (terminalFd_ < 0) return;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + options_.replyWait;
  while (awaitingProtocolReply_ && terminalFd_ >= 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !waitAndRead(static_cast<int>(left))) break;
  }
  if (terminalFd_ >= 0) tcflush(terminalFd_, TCIFLUSH);
}

// Reads what arrives within the time given; false when nothing did or the input ended.
bool KeyboardWatch::waitAndRead(int timeoutMilliseconds) {
  pollfd watched{terminalFd_, POLLIN, 0};
  const int ready = poll(&watched, 1, timeoutMilliseconds);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0 || (watched.revents & POLLIN) == 0) return false;
  readTerminal();
  return terminalFd_ >= 0;
}

void KeyboardWatch::readTerminal() {
  // Only what is there: the watch must never block in read, or stop() could not end it.
  int available = 0;
  if (ioctl(terminalFd_, FIONREAD, &available) != 0 || available <= 0) available = 1;
  std::array<std::uint8_t, readSize> buffer;
  const std::size_t wanted = std::min(buffer.size(), static_cast<std::size_t>(available));
  const ssize_t n = read(terminalFd_, buffer.data(), wanted);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    link_.setWatchedInput(-1);
    close(terminalFd_);
    terminalFd_ = -1;
    return;
  }
  decoder_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
                [this](const DecodeResult& r, std::span<const std::uint8_t> b) { handle(r, b); });
  finishBatch();
}

void KeyboardWatch::handle(const DecodeResult& result, std::span<const std::uint8_t> bytes) {
  if (result.outcome == DecodeOutcome::noMatch) {
    answerReply(bytes);
    return;
  }
  const WatchResult sorted = sortKey(result.key, link_);
  if (sorted == WatchResult::bufferFull) bellDue_ = true;
  const bool press = result.key.action == KeyAction::press;
  if (press) ++pressesInBatch_;
  if (press || sorted != WatchResult::ignored) wakeDue_ = true;
}

// After the keys of one read: the program is woken once for all of them (keys_paste_bench: one
// wake-up a read in place of one a key, 884 -> 65 ns a byte), the press count moved first, so
// that a program woken for a fresh keystroke sees it.
void KeyboardWatch::finishBatch() {
  if (pressesInBatch_ != 0) {
    link_.keyPresses.fetch_add(pressesInBatch_, std::memory_order_release);
    pressesInBatch_ = 0;
  }
  if (wakeDue_) {
    wakeDue_ = false;
    link_.wake();
  }
  if (bellDue_) ringBell();
}

void KeyboardWatch::answerReply(std::span<const std::uint8_t> bytes) {
  if (!awaitingProtocolReply_ || bytes.size() < 3 || bytes[0] != 0x1B || bytes[1] != '[') return;
  const ParsedSequence parsed = parseControlSequence(bytes);
  if (parsed.status != SequenceStatus::complete) return;
  switch (terminalReplyOf(parsed.sequence)) {
    case TerminalReply::keyboardFlags:
      if (stopping_ || protocolOn_.exchange(true)) break;
      if (options_.protocolFdAnnouncement != nullptr) options_.protocolFdAnnouncement->store(outputFd_);
      send(protocolPush);
      break;
    case TerminalReply::deviceAttributes:
      awaitingProtocolReply_ = false;
      break;
    case TerminalReply::none:
      break;
  }
}

void KeyboardWatch::protocolAgain() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = read(options_.protocolAgainFd, &count, sizeof count);
  std::atomic<int>* announcement = options_.protocolFdAnnouncement;
  if (protocolOn_.load() && !stopping_ && (announcement == nullptr || announcement->load() >= 0)) send(protocolPush);
}

void KeyboardWatch::ringBell() {
  // One bell for a burst of dropped keys (a paste, say), not one per key or per read.
  bellDue_ = false;
  const auto now = std::chrono::steady_clock::now();
  const bool newBurst = lastDrop_ == std::chrono::steady_clock::time_point{} || now - lastDrop_ > burstGap;
  lastDrop_ = now;
  if (newBurst) send(bell);
}

}  // namespace calcmeter
