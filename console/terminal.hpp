#pragma once
// The user's terminal while the console shows on it: raw mode, the cursor hidden, the screen
// drawn by a TerminalRenderer, and a service thread that blinks blinking cells and repaints
// after a resize (SIGWINCH) or a continue (SIGCONT). One at a time per process, since the
// signals are the process's.
#include <termios.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "console/screen.hpp"
#include "console/terminal_renderer.hpp"

namespace calcmeter {

class Terminal {
 public:
  // Takes over the terminal open on fd, which stays the caller's. The terminal is cleared to
  // black and drawn from then on with explicit colours only.
  explicit Terminal(int fd);
  // Gives the terminal back with the cursor where it was last placed or presented.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int fd() const { return fd_; }
  // Sends the screen's changes; the console's cursor is remembered for the restore.
  void present(Screen& screen);
  // The console's cursor moved without a change to show: remembered for an emergency restore.
  void noteCursor(int row, int column);
  // Puts the terminal's cursor at a console position, for text written past the console.
  void placeCursor(int row, int column);
  // After text written past the console: those cells and the cursor are no longer known, and
  // with `scrolled` the whole terminal moved.
  void forgetOutside(int row, int firstColumn, int lastColumn, bool scrolled);
  TerminalSize size();
  // Gives the terminal back: the cursor at (row, column) and shown, attributes reset, the
  // settings as found. Runs once; later calls do nothing.
  void restore(int row, int column);

  // The restore for a fatal signal: async-signal-safe, with the position last presented.
  static void restoreInEmergency();

  // How long a blinking cell stays in each phase: the PC's 16 frames at 70 Hz.
  static constexpr int blinkPhaseMilliseconds = 229;

 private:
  void serve();
  void wake(char reason);
  void takeRawMode();
  void repaintForSize();

  int fd_;
  termios original_{};
  bool haveOriginal_ = false;
  TerminalRenderer renderer_;
  std::mutex mutex_;  // the renderer, between the program's flow and the service thread
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread service_;
  bool restored_ = false;
};

}  // namespace calcmeter
