#pragma once

namespace calcmeter {

// After a run-time error on a terminal: a line break, "Hit any key to return to system", a short
// pause, then one keystroke read from the terminal without echo. Keys typed before the wait and
// the rest of a multi-byte key are discarded, so only a fresh keystroke answers. Ends with a line
// break. A termination signal ends the wait.
void showEndPrompt();

// While another part of the program reads the terminal's keys on a thread of its own (the
// keyboard watch), the prompt must not read the terminal too: the two would race for the key.
// That part then supplies the wait instead: it returns once a key has been pressed after the
// call, or when no key can come, or on a termination request. nullptr: read the terminal.
using KeystrokeWait = void (*)();
void setEndPromptKeystrokeWait(KeystrokeWait wait);

}  // namespace calcmeter
