#pragma once

namespace calcmeter {

// After a run-time error on a terminal: a line break, "Hit any key to return to system", a short
// pause, then one keystroke read from the terminal without echo. Keys typed before the wait and
// the rest of a multi-byte key are discarded, so only a fresh keystroke answers. Ends with a line
// break. A termination signal ends the wait.
void showEndPrompt();

}  // namespace calcmeter
