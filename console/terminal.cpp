#include "console/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <ctime>
#include <string_view>

#include "runtime/job_control.hpp"
#include "runtime/start_failure.hpp"
#include "runtime/write_all.hpp"

namespace calcmeter {
namespace {

using Clock = std::chrono::steady_clock;

// The monotonic clock at its coarse resolution (a few milliseconds), read in a few nanoseconds:
// enough to gather frames of 5 ms, and cheap on every console operation.
Clock::time_point coarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return Clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

// What the signal handlers and the emergency restore reach: the one terminal in use.
std::atomic<int> wakeDescriptor{-1};
std::atomic<int> emergencyFd{-1};
std::atomic<int> stopRow{1};
std::atomic<int> stopColumn{1};
// Where the end leaves the terminal's cursor: kept up with the terminal's size.
std::atomic<int> endRow{screenRows};
termios emergencySettings{};
struct sigaction previousWinch {};
struct sigaction previousCont {};
struct sigaction previousStop {};

// Automatic wrap on: the renderer lets the terminal wrap from the last column to the next row.
constexpr std::string_view startSequence = "\x1b[?25l\x1b[?7h";

// TCSANOW: the output already queued was processed when it was written, so the settings need
// not wait for it to drain, which a terminal that takes no output would never let happen.
int settingsOrInterrupted(int fd, const termios& settings) {
  int result;
  while ((result = tcsetattr(fd, TCSANOW, &settings)) != 0 && errno == EINTR) {
  }
  return result;
}

// Only wakes the service thread; the repaint happens there. After a continue, the other
// services take back what they gave the shell for the stop.
void onResizeOrContinue(int sig) {
  const int saved = errno;
  const char reason = sig == SIGWINCH ? 'w' : 'c';
  const int fd = wakeDescriptor.load();
  if (fd >= 0) [[maybe_unused]] const ssize_t ignored = ::write(fd, &reason, 1);
  if (sig == SIGCONT) runAfterContinue();
  errno = saved;
}

enum class RestoreFor { stop, end };
void writeRestore(int fd, RestoreFor purpose);

// A stop from outside (kill -TSTP): the terminal goes back to the shell in its own settings,
// and with whatever else the services changed, while the program is stopped; the continue takes
// it over again and repaints.
void onStop(int) {
  const int saved = errno;
  const int fd = emergencyFd.load();
  if (fd >= 0) writeRestore(fd, RestoreFor::stop);
  runBeforeStop();
  raise(SIGSTOP);
  errno = saved;
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onResizeOrContinue;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  constexpr const char* what = "the terminal's signal handlers";
  acquired(sigaction(SIGWINCH, &action, &previousWinch), what);
  acquired(sigaction(SIGCONT, &action, &previousCont), what);
  action.sa_handler = onStop;
  acquired(sigaction(SIGTSTP, &action, &previousStop), what);
}

void removeSignalHandlers() {
  sigaction(SIGWINCH, &previousWinch, nullptr);
  sigaction(SIGCONT, &previousCont, nullptr);
  sigaction(SIGTSTP, &previousStop, nullptr);
}

// The terminal as the program needs it: every byte as typed, nothing done to the output.
termios rawSettings(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(
      IGNBRK     // a break arrives as a byte, not dropped
      | BRKINT   // nor turned into SIGINT
      | PARMRK   // no marking of parity errors
      | ISTRIP   // all eight bits of each byte
      | INLCR | IGNCR | ICRNL  // Enter arrives as the carriage return it is
      | IXON);   // Ctrl+S and Ctrl+Q reach the keyboard watch instead of stopping output
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // a line feed only moves down: no CR added
  raw.c_lflag &= ~static_cast<tcflag_t>(
      ECHO | ECHONL  // keys are not shown; the console draws everything
      | ICANON       // bytes come at once, not a line at a time
      | ISIG         // Ctrl+C, Ctrl+\ and Ctrl+Z are keys, not signals
      | IEXTEN);     // Ctrl+V and Ctrl+O are keys too
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;  // eight-bit bytes without parity
  raw.c_cc[VMIN] = 1;  // a read waits for one byte, the watch polls anyway
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Formats the restore without the library: this runs inside a signal handler.
std::size_t formatRestore(char* out, int row, int column) {
  std::size_t length = 0;
  auto put = [&](std::string_view text) {
    for (char c : text) out[length++] = c;
  };
  auto number = [&](int value) {
    if (value >= 100) out[length++] = static_cast<char>('0' + value / 100 % 10);
    if (value >= 10) out[length++] = static_cast<char>('0' + value / 10 % 10);
    out[length++] = static_cast<char>('0' + value % 10);
  };
  // CAN first: it ends any control sequence the program was in the middle of sending.
  put("\x18\x1b[");
  number(row);
  put(";");
  number(column);
  put("H\x1b(B\x1b[0m\x1b[?25h");  // the ordinary character set, should the line set be on
  return length;
}

}  // namespace

// Everything that can fail is had before the terminal is touched, so that a failure ends the
// program with the terminal as it was.
Terminal::Terminal(int fd) : fd_(fd), renderer_(fd, renderStyleOfEnvironment()) {
  acquired(tcgetattr(fd_, &original_), "the terminal's settings");
  haveOriginal_ = true;
  int ends[2];
  acquired(pipe2(ends, O_CLOEXEC | O_NONBLOCK), "a wake-up pipe for the terminal");
  wakeRead_ = ends[0];
  wakeWrite_ = ends[1];
  frameTimer_ = acquired(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "a frame timer for the terminal");
  emergencySettings = original_;
  wakeDescriptor.store(wakeWrite_);
  installSignalHandlers();
  service_ = startServiceThread("a thread for the terminal", [this] { serve(); });
  acquired(setRawMode(), "the terminal's raw mode");
  emergencyFd.store(fd_);
  writeAll(fd_, startSequence);
  repaintForSize();
}

Terminal::~Terminal() { restore(); }

int Terminal::setRawMode() {
  const termios raw = rawSettings(original_);
  return settingsOrInterrupted(fd_, raw);
}

// After a stop: the shell may have put its own settings back. Should they not take, the program
// goes on in them; the keys still arrive, only less exactly.
void Terminal::takeRawMode() {
  [[maybe_unused]] const int ignored = setRawMode();
  writeAll(fd_, startSequence);
}

TerminalSize Terminal::size() {
  winsize window{};
  if (ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) return TerminalSize{};
  return TerminalSize{window.ws_row, window.ws_col};
}

void Terminal::present(Screen& screen) {
  bool wakeService;
  {
    std::lock_guard guard(mutex_);
    const bool wasBlinking = renderer_.anyBlinking();
    renderer_.absorb(screen);
    // Changes within a frame time of the last frame wait for the next one, which the service
    // thread's timer sends (or a flush before then).
    const auto now = coarseNow();
    if (now >= nextFrame_) {
      renderer_.flush();
      nextFrame_ = now + std::chrono::milliseconds(frameMilliseconds);
      frameDue_ = false;
    } else if (renderer_.hasUnsent() && !frameDue_) {
      frameDue_ = true;
      scheduleFrame();
    }
    wakeService = renderer_.anyBlinking() && !wasBlinking;
  }
  noteCursor(screen.state().row, screen.state().column);
  if (wakeService) wake('b');
}

// The service thread is not woken for the frame: its timer fires when the frame is due, by
// which time a short burst has usually been flushed already. The time left is measured on the
// coarse clock that set the frame time, so that frames stay a frame time apart.
void Terminal::scheduleFrame() {
  if (!service_.joinable()) return;
  // At least a nanosecond: a zero time would disarm the timer instead.
  const auto left = std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::nanoseconds>(nextFrame_ - coarseNow()).count());
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(left / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(left % 1'000'000'000);
  // A timer that cannot be set would hold the frame back for good: it goes out now instead.
  if (timerfd_settime(frameTimer_, 0, &when, nullptr) != 0) {
    renderer_.flush();
    frameDue_ = false;
  }
}

void Terminal::sendDueFrame() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t ignored = ::read(frameTimer_, &expirations, sizeof expirations);
  std::lock_guard guard(mutex_);
  if (!frameDue_) return;
  renderer_.flush();
  frameDue_ = false;
  nextFrame_ = coarseNow() + std::chrono::milliseconds(frameMilliseconds);
}

void Terminal::flush() {
  std::lock_guard guard(mutex_);
  if (renderer_.hasUnsent()) renderer_.flush();
  frameDue_ = false;
}

void Terminal::noteCursor(int row, int column) {
  stopRow.store(row, std::memory_order_relaxed);
  stopColumn.store(std::min(column, screenColumns), std::memory_order_relaxed);
}

void Terminal::beginOutside(int row, int column) {
  mutex_.lock();  // released by endOutside
  renderer_.placeCursor(row, column);
}

void Terminal::endOutside(Screen& screen, int row, int firstColumn, int lastColumn, bool scrolled) {
  std::lock_guard guard(mutex_, std::adopt_lock);
  if (scrolled) {
    renderer_.repaint();
  } else {
    renderer_.forgetCells(row, firstColumn, lastColumn);
    renderer_.forgetCursor();
  }
  renderer_.present(screen);
  noteCursor(screen.state().row, screen.state().column);
}

void Terminal::wake(char reason) {
  if (wakeWrite_ >= 0) [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &reason, 1);
}

void Terminal::repaintForSize() {
  std::lock_guard guard(mutex_);
  renderer_.resize(size());
  endRow.store(renderer_.endRow());
}

// The service thread: sleeps in poll until a signal wakes it, and while any cell blinks wakes
// itself at each phase change. With nothing blinking it takes no time at all.
void Terminal::serve() {
  const auto phase = std::chrono::milliseconds(blinkPhaseMilliseconds);
  bool timing = false;
  Clock::time_point nextPhase{};
  for (;;) {
    bool blinking;
    {
      std::lock_guard guard(mutex_);
      blinking = renderer_.anyBlinking();
      if (!blinking) renderer_.setBlinkVisible(true);  // no cell to draw: the phase starts over
    }
    if (blinking && !timing) nextPhase = Clock::now() + phase;
    timing = blinking;
    int timeout = -1;
    const auto untilTimeout = [&](Clock::time_point when) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
      const int ms = left > 0 ? static_cast<int>(left) : 0;
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (timing) untilTimeout(nextPhase);
    pollfd watched[2] = {{wakeRead_, POLLIN, 0}, {frameTimer_, POLLIN, 0}};
    const int ready = poll(watched, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && watched[0].revents != 0) {
      char reasons[64];
      const ssize_t count = ::read(wakeRead_, reasons, sizeof reasons);
      for (ssize_t i = 0; i < count; ++i) {
        if (reasons[i] == 'q') return;
        // After a stop the shell may have put its own settings back.
        if (reasons[i] == 'c') takeRawMode();
        if (reasons[i] == 'w' || reasons[i] == 'c') repaintForSize();
      }
    }
    if (ready > 0 && watched[1].revents != 0) sendDueFrame();
    if (timing && Clock::now() >= nextPhase) {
      std::lock_guard guard(mutex_);
      renderer_.setBlinkVisible(!renderer_.blinkVisible());
      nextPhase += phase;
      if (nextPhase < Clock::now()) nextPhase = Clock::now() + phase;
    }
  }
}

void Terminal::restore() {
  if (restored_) return;
  restored_ = true;
  wake('q');
  if (service_.joinable()) service_.join();
  removeSignalHandlers();
  wakeDescriptor.store(-1);
  emergencyFd.store(-1);
  {
    std::lock_guard guard(mutex_);
    // The screen stays as drawn: a blinking cell in its dark phase would stay dark for good.
    renderer_.setBlinkVisible(true);
    writeLastBytes(fd_, renderer_.endSequence(), true);
  }
  if (haveOriginal_) [[maybe_unused]] const int ignored = settingsOrInterrupted(fd_, original_);
  for (int fd : {wakeRead_, wakeWrite_, frameTimer_}) {
    if (fd >= 0) close(fd);
  }
}

namespace {
// Async-signal-safe: the cursor shown again, for a stop where the console's cursor was last
// presented, for an end at the start of the row below the picture; attributes reset; the
// settings as found. Nothing waits long for a terminal without room: a stop gives it what it
// takes soon, an end makes room for the restore.
void writeRestore(int fd, RestoreFor purpose) {
  char sequence[48];
  const bool stop = purpose == RestoreFor::stop;
  const std::string_view restore(
      sequence, formatRestore(sequence, stop ? stopRow.load() : endRow.load(), stop ? stopColumn.load() : 1));
  if (stop) {
    writeAllWithin(fd, restore, stopWaitMilliseconds);
  } else {
    writeLastBytes(fd, restore, false);
  }
  tcsetattr(fd, TCSANOW, &emergencySettings);
}
}  // namespace

void Terminal::restoreInEmergency() {
  const int fd = emergencyFd.exchange(-1);
  if (fd < 0) return;
  // The process ends now: no thread still waiting for room may write after the restore.
  endAllWrites();
  writeRestore(fd, RestoreFor::end);
}

}  // namespace calcmeter
