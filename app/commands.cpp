#include "app/routines.hpp"
#include "app/run_screen.hpp"
#include "console/console.hpp"
#include "keys/keyboard.hpp"
#include "runtime/program_end.hpp"
#include "runtime/top_level.hpp"

namespace calcmeter {

void onBegin() {
  runBenchmark();
  // The run's last frame goes out as the run ends, not after the idle loop's first pass.
  flushConsole();
  checkEvents();
  enter(idleLoop);
}

// The screen stays as it is, with the cursor at row 24, column 14, shown again at the end.
void onQuit() {
  checkEvents();
  setColor(7);
  checkEvents();
  locate(24, 14);
  checkEvents();
  endProgram();
}

}  // namespace calcmeter
