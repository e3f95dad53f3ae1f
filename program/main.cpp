// The process entry: the run-time start-up in its fixed order, then the top-level loop.
#include <csignal>

#include "app/routines.hpp"
#include "clock/program_speaker.hpp"
#include "console/console.hpp"
#include "float/engine.hpp"
#include "keys/check_events.hpp"
#include "keys/keyboard.hpp"
#include "runtime/command_line.hpp"
#include "runtime/console_flags.hpp"
#include "runtime/standard_descriptors.hpp"
#include "runtime/termination.hpp"
#include "runtime/top_level.hpp"

int main(int argc, char** argv) {
  using namespace calcmeter;
  // --help and --version answer on standard output and end, before anything else starts: no
  // NO87 echo, no terminal touched.
  if (const auto answer = commandLineAnswer({argv + (argc > 0 ? 1 : 0), argv + argc})) {
    return giveCommandLineAnswer(*answer);
  }
  // Before any descriptor is opened: none of the program's own may land on 0 to 2. (Not before
  // the answers above: they open nothing, and one that cannot be written is a failure.)
  fillClosedStandardDescriptors();
  // A reader that went away (calcmeter | head) makes writes fail quietly instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  // The engine chooses its path first: its NO87 echo comes before any other output, and a path
  // that cannot start ends the program before anything is shown.
  startEngine();
  // The run time's own handlers: termination requests and faults. Before any thread exists.
  startSignalHandling();
  // The speaker's timer. Its service threads start idle and open the sound output on their own,
  // so a slow sound server delays nothing here.
  startSpeaker();
  // The console: the terminal taken over, or the program ends here when there is none.
  startConsole();
  captureConsoleFlags();
  // The keyboard watch reads the console's terminal; a tone's wait takes key presses in.
  startKeyboardWatch(consoleTerminalFd(), consoleTerminalFd());
  setToneWaitHook(takeInPresses);
  setPrinterEchoSwitch(togglePrinterEcho);
  resetEngine();
  runTopLevel(showTitleScreen);
}
