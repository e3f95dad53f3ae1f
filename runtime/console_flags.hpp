#pragma once

namespace calcmeter {

// Whether standard input and standard output are the terminal. Taken once at start-up; the end
// prompt is shown only when neither is redirected, and a redirected input is read byte by byte.
struct ConsoleFlags {
  bool inputRedirected;
  bool outputRedirected;
};

void captureConsoleFlags();
// The captured flags; captured on first use when start-up has not done so yet.
const ConsoleFlags& consoleFlags();

}  // namespace calcmeter
