/*
 * Keeps the last non-blank line of a spooler's output and turns it, or the way the process ended,
 * into a one-line note. Output may come in pieces of any size, since the unfinished line is kept
 * between calls of take. An empty last line makes spoolerFailureNote fall back on the wait status.
 */
#include "console/spooler_failure.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "runtime/visible_text.hpp"

namespace calcmeter {
namespace {

bool isContinuation(char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80; }

// A cut may end inside a UTF-8 character: the part of it that is left goes too.
void dropPartialCharacter(std::string& text) {
  // Steps back over at most three continuation bytes, the most a UTF-8 character has, to find its
  // lead byte.
  std::size_t start = text.size();
  while (start > 0 && text.size() - start < 3 && isContinuation(text[start - 1])) --start;
  if (start == 0) return;
  const auto lead = static_cast<std::uint8_t>(text[start - 1]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // With E2 82 left of a three-byte character, length is 3 but only 2 bytes remain, so both go.
  if (length > text.size() - (start - 1)) text.resize(start - 1);
}

}  // namespace

bool SpoolerMessages::blank(const Line& line) {
  return line.text.find_first_not_of(" \t\r") == std::string::npos;
}

void SpoolerMessages::take(std::string_view bytes) {
  for (const char byte : bytes) {
    if (byte == '\n') {
      // Blank lines after the reason do not displace it.
      if (!blank(current_)) last_ = current_;
      current_ = {};
    } else if (current_.text.size() < maxLineBytes) {
      current_.text += byte;
    } else {
      // The rest of an overlong line is dropped, so memory stays bounded.
      current_.cut = true;
    }
  }
}

std::string SpoolerMessages::lastLine() const {
  // A last line without its line end counts too.
  Line line = blank(current_) ? last_ : current_;
  if (line.cut) {
    dropPartialCharacter(line.text);
    line.text += "...";
  } else {
    // For blank text, npos + 1 wraps to 0 and everything is erased.
    line.text.erase(line.text.find_last_not_of(" \t\r") + 1);
  }
  return line.text;
}

std::string spoolerStartFailureNote(int error) {
  if (error == ENOENT) return "calcmeter: no lp command was found (the printer echo needs it; Debian package cups-client)\n";
  return std::string("calcmeter: lp could not be started: ") + std::strerror(error) + "\n";
}

std::string spoolerFailureNote(int waitStatus, std::string_view lastLine) {
  // Tested first, so a zero exit status gets this note even when there was a message.
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) {
    return "calcmeter: lp stopped taking the print job before its end\n";
  }
  if (!lastLine.empty()) {
    // The spooler's messages mostly name it already ("lp: Error - ...").
    const bool named = lastLine.starts_with("lp:");
    return std::string("calcmeter: ") + (named ? "" : "lp: ") + visibleText(lastLine) + "\n";
  }
  if (WIFEXITED(waitStatus)) {
    return "calcmeter: lp failed with exit status " + std::to_string(WEXITSTATUS(waitStatus)) + " and no message\n";
  }
  if (WIFSIGNALED(waitStatus)) {
    const int sig = WTERMSIG(waitStatus);
    return "calcmeter: lp was ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")\n";
  }
  return "calcmeter: lp failed\n";
}

}  // namespace calcmeter
