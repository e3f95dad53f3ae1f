/*
 * Hands the program its next key as a text, at once from the type-ahead ring or, with redirected
 * input, after waiting for a byte.
 */
#include "keys/poll_key.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "keys/keyboard.hpp"
#include "keys/keyboard_link.hpp"
#include "runtime/console_flags.hpp"
#include "runtime/program_end.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {
namespace {

// Waits until fd has a byte (or its end), ending the program on a termination request.
void waitReadable(int fd) {
  if (waitReadableOrTermination(fd) == WaitOutcome::terminationRequested) endIfTerminationRequested();
}

}  // namespace

std::string textOfKey(TypeAheadKey key) {
  if (key.character != 0) return std::string(1, static_cast<char>(key.character));
  // The initializer list keeps the leading zero byte: extended code 72 gives a text of length 2.
  return std::string{'\0', static_cast<char>(key.extendedCode)};
}

std::string pollTypeAhead(TypeAheadRing& ring) {
  const auto key = ring.pop();
  return key ? textOfKey(*key) : std::string{};
}

std::string readRedirectedKey(int fd) {
  for (;;) {
    waitReadable(fd);
    char byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1) return std::string(1, byte);
    // At the end of the input n is 0, so a stale errno cannot cause another round.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    endProgram();
  }
}

std::string pollKey() {
  // Unlike the ring, this branch can block and never returns an empty text.
  if (consoleFlags().inputRedirected) return readRedirectedKey(STDIN_FILENO);
  return pollTypeAhead(programKeyboardLink().typeAhead);
}

}  // namespace calcmeter
