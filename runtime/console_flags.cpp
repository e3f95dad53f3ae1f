#include "runtime/console_flags.hpp"

#include <unistd.h>

namespace calcmeter {
namespace {
ConsoleFlags flags{};
bool captured = false;
}  // namespace

void captureConsoleFlags() {
  // Output first, then input, as the device information was always read.
  flags.outputRedirected = isatty(STDOUT_FILENO) == 0;
  flags.inputRedirected = isatty(STDIN_FILENO) == 0;
  captured = true;
}

const ConsoleFlags& consoleFlags() {
  if (!captured) captureConsoleFlags();
  return flags;
}

}  // namespace calcmeter
