#pragma once
// A terminal that takes no more output, as a window whose reader hangs: the program's repaints
// fill the pseudo-terminal's buffer while the test holds its output (PtyProgram::holdOutput).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/pty_program.hpp"

namespace calcmeter::testing {

// Whether the program's terminal has had no room for output all along over a quarter of a
// second, asked of a description of its own: a writer waiting in the terminal, or a full buffer.
inline bool terminalStaysFull(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/0";
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool full = true;
  for (int probe = 0; probe < 5 && full; ++probe) {
    pollfd room{fd, POLLOUT, 0};
    full = poll(&room, 1, 0) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(fd);
  return full;
}

// Holds the program's output and resizes its terminal until the repaints (a few kilobytes
// each, far more than the buffer holds) have filled it; false if it never fills.
inline bool fillTerminal(PtyProgram& program) {
  program.holdOutput(true);
  for (int i = 0; i < 300; ++i) {
    program.resize(i % 2 == 0 ? 24 : 25, 80);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (i >= 60 && i % 20 == 0 && terminalStaysFull(program.pid())) return true;
  }
  return terminalStaysFull(program.pid());
}

}  // namespace calcmeter::testing
