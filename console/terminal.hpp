#pragma once
// The user's terminal while the console shows on it: raw mode, the cursor hidden, the screen
// drawn by a TerminalRenderer, and a service thread that blinks blinking cells and repaints
// after a resize (SIGWINCH) or a continue (SIGCONT). One at a time per process, since the
// signals are the process's.
#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "console/screen.hpp"
#include "console/terminal_renderer.hpp"

namespace calcmeter {

class Terminal {
 public:
  // Takes over the terminal open on fd, which stays the caller's. The terminal is cleared to
  // black and drawn from then on with explicit colours only. What it cannot have (its settings,
  // descriptors, thread, signal handlers) ends the program (endForLackOf). On a descriptor that
  // does not block, the end waits a bounded time for a terminal that takes no output.
  explicit Terminal(int fd);
  // Gives the terminal back (restore).
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int fd() const { return fd_; }
  // Takes the screen's changes in and sends them, the console's cursor remembered for a
  // stop. While the program draws faster than frames are worth sending, changes are gathered
  // for at most a frame time and go out together, from the service thread if nothing else
  // sends them first: a run's 1,600 writes become a handful, and the picture is the same.
  void present(Screen& screen);
  // Sends whatever has been gathered, now: before the program waits, or writes past the console.
  void flush();
  static constexpr int frameMilliseconds = 5;
  // The console's cursor moved without a change to show: remembered for a stop, which gives the
  // shell the terminal with the cursor there.
  void noteCursor(int row, int column);
  // Text written to the terminal past the console (the run time's reports): the begin puts the
  // terminal's cursor at a console position and holds off the service thread, so that no blink
  // or repaint moves the cursor while the text is written; the end takes note that those cells
  // and the cursor are no longer known (with `scrolled`, that the whole terminal moved), shows
  // the screen again and lets the service thread go on. Always in pairs, on one thread.
  void beginOutside(int row, int column);
  void endOutside(Screen& screen, int row, int firstColumn, int lastColumn, bool scrolled);
  TerminalSize size();
  // Gives the terminal back: the picture as drawn, blinking cells in their visible phase; the
  // cursor shown at the start of a line for the shell, below the picture where the terminal has
  // room, otherwise on its last row; attributes reset, the settings as found. The console's own
  // cursor is not the terminal's: it stays where the program left it. Runs once; later calls
  // do nothing.
  void restore();

  // The restore for an end that cuts the program short (a fatal signal, an overdue end):
  // async-signal-safe, with the cursor where restore leaves it. On a descriptor that does not
  // block it never waits for the terminal, and writeAll writes nothing after it.
  static void restoreInEmergency();

  // How long a blinking cell stays in each phase: the PC's 16 frames at 70 Hz.
  static constexpr int blinkPhaseMilliseconds = 229;

 private:
  void serve();
  void sendDueFrame();
  void scheduleFrame();
  void wake(char reason);
  int setRawMode();
  void takeRawMode();
  void repaintForSize();

  int fd_;
  termios original_{};
  bool haveOriginal_ = false;
  TerminalRenderer renderer_;
  std::mutex mutex_;  // the renderer, between the program's flow and the service thread
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  // Fires when a gathered frame is due, for the service thread, which nothing wakes before.
  int frameTimer_ = -1;
  std::thread service_;
  std::chrono::steady_clock::time_point nextFrame_{};
  bool frameDue_ = false;  // gathered changes wait for the service thread
  bool restored_ = false;
};

}  // namespace calcmeter
