#include "console/console.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "console/printer_spool.hpp"
#include "console/terminal.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"
#include "runtime/raw_output.hpp"
#include "runtime/shutdown.hpp"

namespace calcmeter {
namespace {

// How long the print spooler has at the end to take the rest of its job (within the
// shutdown's own deadline).
constexpr int printerEndSeconds = 2;

struct ProgramConsole {
  ProgramConsole() { screen.setPrinter(&printer); }
  Screen screen;
  PrinterSpool printer;
  std::unique_ptr<Terminal> terminal;
  int operationDepth = 0;
  // Where text on standard output lands: it moves with the terminal's cursor, while the
  // console's own cursor moves only at its line breaks.
  int outsideRow = 1;
  int outsideColumn = 1;
};

ProgramConsole& console() {
  static ProgramConsole instance;
  return instance;
}

void present() {
  ProgramConsole& c = console();
  if (c.operationDepth == 0 && c.terminal) c.terminal->present(c.screen);
}

void stopConsole() {
  ProgramConsole& c = console();
  leaveEmergencyRestore(Terminal::restoreInEmergency);
  watchStandardOutput({});
  if (c.terminal) {
    c.terminal->present(c.screen);
    c.terminal->flush();
    c.terminal->restore();
  }
  // Whatever was echoed becomes its job, with a few seconds for the spooler to take it; nobody is
  // left to hear of a failure.
  c.printer.finishJobs(std::chrono::seconds(printerEndSeconds));
}

// Standard output shows on the console's terminal (not redirected, not another terminal). The
// device /dev/tty names is not the terminal's own, so the controlling terminal is recognised by
// its session.
bool outputOnTerminal(int terminalFd) {
  const pid_t outputSession = tcgetsid(STDOUT_FILENO);
  if (outputSession != -1 && outputSession == tcgetsid(terminalFd)) return true;
  struct stat output {}, terminal {};
  if (fstat(STDOUT_FILENO, &output) != 0 || fstat(terminalFd, &terminal) != 0) return false;
  return S_ISCHR(output.st_mode) && S_ISCHR(terminal.st_mode) && output.st_rdev == terminal.st_rdev;
}

// Before the run time writes to standard output: the screen is up to date and the terminal's
// cursor stands at the console's, and stays there until the piece is written.
void beforeStandardOutput() {
  ProgramConsole& c = console();
  if (!c.terminal) return;
  c.terminal->present(c.screen);
  c.terminal->flush();
  c.outsideRow = c.screen.state().row;
  c.outsideColumn = std::min(c.screen.state().column, screenColumns);
  c.terminal->beginOutside(c.outsideRow, c.outsideColumn);
}

// After a piece (ending at a line feed, if any): its glyphs are in the cells they went to,
// and each line break moved the console's cursor by the line-end rule.
void afterStandardOutput(std::string_view piece) {
  ProgramConsole& c = console();
  if (!c.terminal) return;
  const int first = c.outsideColumn;
  const int row = c.outsideRow;
  bool scrolled = false;
  for (const char byte : piece) {
    if (byte == '\r') {
      c.outsideColumn = 1;
    } else if (byte == '\n') {
      // A line feed on the terminal's last row scrolled all of it.
      scrolled = scrolled || c.outsideRow >= c.terminal->size().rows;
      c.screen.newLine();
      c.outsideRow = c.screen.state().row;
      c.outsideColumn = 1;
    } else {
      c.screen.storeOutside(c.outsideRow, c.outsideColumn, static_cast<std::uint8_t>(byte));
      ++c.outsideColumn;
    }
  }
  c.terminal->endOutside(c.screen, row, std::min(first, c.outsideColumn), screenColumns, scrolled);
}

}  // namespace

void startConsole() {
  // A description of the program's own, which does not block: the frames wait for room in
  // writeAll, and the end, unlike a write that blocks, can give up on a terminal nobody reads.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    static std::string line;
    line = std::string("calcmeter: no terminal to show the screen on (/dev/tty: ") + std::strerror(errno) + ")\n";
    runShutdownWithNote(1, line);
  }
  startConsoleOn(fd);
}

void startConsoleOn(int terminalFd) {
  ProgramConsole& c = console();
  c.terminal = std::make_unique<Terminal>(terminalFd);
  joinShutdown(ShutdownStep::restoreConsole, stopConsole);
  joinEmergencyRestore(Terminal::restoreInEmergency);
  if (outputOnTerminal(terminalFd)) watchStandardOutput({beforeStandardOutput, afterStandardOutput});
  present();
}

void flushConsole() {
  ProgramConsole& c = console();
  if (c.terminal) c.terminal->flush();
}

int consoleTerminalFd() {
  const ProgramConsole& c = console();
  return c.terminal ? c.terminal->fd() : -1;
}

void clearScreen() {
  console().screen.clearScreen();
  present();
}

void setColor(int foreground) { console().screen.setColor(foreground); }

void setColor(int foreground, int background) { console().screen.setColor(foreground, background); }

void locate(int row, int column) {
  ProgramConsole& c = console();
  c.screen.locate(row, column);
  if (c.terminal) c.terminal->noteCursor(row, column);
}

void printText(std::string_view text, bool endLine) {
  console().screen.printText(text, endLine);
  present();
}

void writeChar(std::uint8_t code) {
  console().screen.writeChar(code);
  present();
}

void newLine() {
  console().screen.newLine();
  present();
}

void fitItem(std::size_t length) {
  console().screen.fitItem(length);
  present();
}

void togglePrinterEcho() {
  ProgramConsole& c = console();
  const bool wasOn = c.screen.state().printerEcho;
  c.screen.setPrinterEcho(!wasOn);
  // The job is handed over without a wait; a spooler that fails is reported later.
  if (wasOn) c.printer.endJob();
}

const Screen& consoleScreen() { return console().screen; }

ConsoleOperation::ConsoleOperation() { ++console().operationDepth; }

ConsoleOperation::~ConsoleOperation() {
  --console().operationDepth;
  present();
}

}  // namespace calcmeter
