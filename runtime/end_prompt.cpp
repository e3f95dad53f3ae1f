#include "runtime/end_prompt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "runtime/error_report.hpp"
#include "runtime/messages.hpp"
#include "runtime/raw_output.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {
namespace {

// Keys typed during this pause do not answer the prompt: a user still typing when the report
// appears must see it before a key ends the program.
constexpr long pauseNanoseconds = 250'000'000;
// The bytes of one key (an escape sequence, a UTF-8 character) arrive together; anything within
// this quiet time after the first byte belongs to the same key.
constexpr int sameKeyMilliseconds = 30;

void pause() {
  timespec remaining{0, pauseNanoseconds};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

// The terminal in character mode without echo, for as long as the object lives.
class KeyboardWithoutEcho {
 public:
  explicit KeyboardWithoutEcho(int fd) : fd_(fd), saved_(tcgetattr(fd, &original_) == 0) {
    if (!saved_) return;
    termios raw = original_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~KeyboardWithoutEcho() {
    if (saved_) tcsetattr(fd_, TCSANOW, &original_);
  }
  KeyboardWithoutEcho(const KeyboardWithoutEcho&) = delete;
  KeyboardWithoutEcho& operator=(const KeyboardWithoutEcho&) = delete;

 private:
  int fd_;
  termios original_{};
  bool saved_;
};

// Waits for a byte on fd, or for a termination request. Returns false when none can come
// (a hang-up, an error, the request).
bool waitForByte(int fd) {
  if (waitReadableOrTermination(fd) != WaitOutcome::readable) return false;
  char byte;
  return read(fd, &byte, 1) == 1;
}

void discardRestOfKey(int fd) {
  pollfd watched{fd, POLLIN, 0};
  char discard[64];
  while (poll(&watched, 1, sameKeyMilliseconds) > 0 && (watched.revents & POLLIN) &&
         read(fd, discard, sizeof discard) > 0) {
  }
  tcflush(fd, TCIFLUSH);
}

KeystrokeWait keystrokeWait = nullptr;

}  // namespace

void setEndPromptKeystrokeWait(KeystrokeWait wait) { keystrokeWait = wait; }

void showEndPrompt() {
  if (keystrokeWait != nullptr) {
    // The keyboard watch reads the terminal: it supplies the fresh keystroke.
    writeToStandardOutput(lineBreak);
    writeToStandardOutput(messageFor(text::hitAnyKey));
    pause();
    keystrokeWait();
    writeToStandardOutput(lineBreak);
    return;
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const bool ownFd = fd >= 0;
  if (!ownFd) fd = STDIN_FILENO;
  {
    // Echo off before the prompt shows, so keys typed during the pause leave no trace.
    KeyboardWithoutEcho keyboard(fd);
    writeToStandardOutput(lineBreak);
    writeToStandardOutput(messageFor(text::hitAnyKey));
    pause();
    tcflush(fd, TCIFLUSH);
    if (waitForByte(fd)) discardRestOfKey(fd);
  }
  if (ownFd) close(fd);
  writeToStandardOutput(lineBreak);
}

}  // namespace calcmeter
