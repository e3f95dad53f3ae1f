#pragma once
// The program's one console: the screen, drawn on the user's terminal after every operation,
// and its printer echo. Every operation ends with one write to the terminal of what changed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.hpp"

namespace calcmeter {

// Opens the terminal (/dev/tty, so that a redirected standard output still shows the screen),
// takes it over and joins the shutdown order. Without a terminal the program says so on
// standard error and ends with exit code 1.
void startConsole();
// The same on a terminal already open (tests); the descriptor stays the caller's.
void startConsoleOn(int terminalFd);
// The terminal the console draws on, for the keyboard watch to read; -1 before the start.
int consoleTerminalFd();

void clearScreen();
void setColor(int foreground);
void setColor(int foreground, int background);
void locate(int row, int column);
void printText(std::string_view text, bool endLine);
void writeChar(std::uint8_t code);
void newLine();
void fitItem(std::size_t length);
// The printer echo key: on, or off, which hands what was echoed to the spooler as one job.
void togglePrinterEcho();

// The screen as the program has drawn it.
const Screen& consoleScreen();

// Makes a group of console calls one operation: the terminal is written once, when the last
// group ends (printNumber is fitItem and a run of writeChar calls, say).
class ConsoleOperation {
 public:
  ConsoleOperation();
  ~ConsoleOperation();
  ConsoleOperation(const ConsoleOperation&) = delete;
  ConsoleOperation& operator=(const ConsoleOperation&) = delete;
};

}  // namespace calcmeter
