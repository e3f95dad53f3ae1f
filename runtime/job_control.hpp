#pragma once
// A stop from outside (kill -TSTP, a shell's suspend) hands the terminal to the shell until the
// program continues. Each service that changed the terminal joins here with what it gives back
// before the stop and what it takes again after the continue, so that the console's signal
// handlers need not know the services.
#include "runtime/shutdown.hpp"

namespace calcmeter {

// Both functions run inside signal handlers: async-signal-safe calls only.
void joinJobControl(StopFunction beforeStop, StopFunction afterContinue);
void leaveJobControl(StopFunction beforeStop, StopFunction afterContinue);

// For the handlers of SIGTSTP (before the process stops) and SIGCONT.
void runBeforeStop();
void runAfterContinue();

}  // namespace calcmeter
