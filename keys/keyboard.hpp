#pragma once
// The program's keyboard: its one keyboard watch, its key traps and its type-ahead buffer.
#include <string>

#include "keys/check_events.hpp"
#include "runtime/top_level.hpp"

namespace calcmeter {

class KeyboardLink;
class KeyTraps;

// Starts the keyboard watch on the terminal: `terminalFd` is read for keys (in raw mode, set up
// by the console), `outputFd` receives the keyboard-protocol query and the bell. Both are
// duplicated. Joins the shutdown (removeKeyboardAndTimers) and the emergency restore, and answers
// the end prompt's wait for a key from now on. A second call does nothing.
void startKeyboardWatch(int terminalFd, int outputFd);
void stopKeyboardWatch();

// Key numbers 1 to 10 are F1 to F10, 11 to 14 the cursor keys up, left, right, down, 15 to 25
// user slots, 30 and 31 F11 and F12; 0 means every key (not for setKeyHandler). Another number
// raises "Illegal function call".
void armKey(int key);
void disarmKey(int key);
void stopKey(int key);
void setKeyHandler(int key, Routine handler);

// The next typed key as a text: empty when none waits, one character, or code 0 and the key's
// extended code. With standard input redirected, the next byte of standard input, waiting for
// it; at its end the program ends as endProgram does.
std::string pollKey();

// Waits until a key is pressed, a termination request arrives or `milliseconds` pass, for loops
// that would otherwise spin while nothing happens.
void waitForKeyboard(int milliseconds);

// The console's echo switch, flipped with the printer echo key from then on.
void setPrinterEchoSwitch(void (*onToggle)());

// The program's own link and traps, for the tests and the tools.
KeyboardLink& programKeyboardLink();
KeyTraps& programKeyTraps();

}  // namespace calcmeter
