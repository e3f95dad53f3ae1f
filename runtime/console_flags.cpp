#include "runtime/console_flags.hpp"

#include <unistd.h>

#include "runtime/standard_descriptors.hpp"

namespace calcmeter {
namespace {
ConsoleFlags flags{};
bool captured = false;
}  // namespace

void captureConsoleFlags() {
  // Output first, then input, as the device information was always read.
  flags.outputRedirected = isatty(STDOUT_FILENO) == 0;
  // A standard input the program was started without gives no keys: they come from the
  // terminal, as when the input is the terminal. (A closed output is redirected: what is
  // written to it reaches nobody, so no prompt may wait for an answer to it.)
  flags.inputRedirected = !closedAtStart(STDIN_FILENO) && isatty(STDIN_FILENO) == 0;
  captured = true;
}

const ConsoleFlags& consoleFlags() {
  if (!captured) captureConsoleFlags();
  return flags;
}

}  // namespace calcmeter
