#pragma once
// A pseudo-terminal pair with its terminal side in raw mode, as the console leaves it: a keyboard
// watch reads the terminal side, the test or benchmark types on the other.
#include <pty.h>
#include <termios.h>

namespace calcmeter::testing {

// False when the system gives no pseudo-terminal.
inline bool openRawPty(int& master, int& terminal) {
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return false;
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  return true;
}

}  // namespace calcmeter::testing
