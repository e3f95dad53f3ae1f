// A small program that starts the console as Calcmeter does and draws a fixed picture, so the
// end-to-end tests can look at it in a terminal emulator. It then reads keys from the
// terminal: q ends normally, e raises "Illegal function call", p toggles the printer echo,
// t prints a short text, any other byte is shown as its code on row 25.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "runtime/console_flags.hpp"
#include "runtime/program_end.hpp"
#include "runtime/termination.hpp"

namespace {
using namespace calcmeter;

void drawPicture() {
  setColor(7, 0);
  clearScreen();
  locate(1, 1);
  setColor(14, 1);
  printText("Calcmeter \xC9\xCD\xBB", false);  // ╔═╗
  locate(2, 1);
  setColor(0, 7);
  printText("INVERSE", true);
  setColor(15);
  printText("\x01\x02\x03\xB0\xB1\xB2\xDB\x7F", false);  // ☺☻♥░▒▓█⌂ on light grey
  locate(5, 10);
  setColor(31, 0);
  printText("*", false);
  locate(20, 1);
  setColor(10, 4);
  printText("row 20", false);
  locate(25, 1);
  setColor(11, 0);
  printText("row 25", false);
  setColor(7, 0);
  locate(24, 14);
}

void showByte(unsigned char byte) {
  locate(25, 70);
  setColor(7, 0);
  printText("key " + std::to_string(byte) + "  ", false);
  locate(24, 14);
}

// Waits for a key on the terminal or a request to end.
int nextKey() {
  pollfd watched[2] = {{consoleTerminalFd(), POLLIN, 0}, {terminationWakeFd(), POLLIN, 0}};
  for (;;) {
    const int ready = poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    endIfTerminationRequested();
    if (ready > 0 && (watched[0].revents & POLLIN)) {
      unsigned char byte = 0;
      if (read(consoleTerminalFd(), &byte, 1) == 1) return byte;
    }
    if (ready < 0 || (watched[0].revents & (POLLHUP | POLLERR))) return -1;
  }
}

}  // namespace

int main() {
  startSignalHandling();
  startConsole();
  captureConsoleFlags();
  drawPicture();
  for (;;) {
    const int key = nextKey();
    switch (key) {
      case -1: case 'q': endProgram();
      case 'e': setColor(32); break;  // raises "Illegal function call"
      case 'p': togglePrinterEcho(); break;
      case 't': locate(10, 1); printText("AB", true); break;
      default: showByte(static_cast<unsigned char>(key)); break;
    }
  }
}
