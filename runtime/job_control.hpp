#pragma once
// A stop from outside (kill -TSTP, a shell's suspend) hands the terminal to the shell until the
// program continues. Each service that changed the terminal joins here with what it gives back
// before the stop and what it takes again after the continue, so that the console's signal
// handlers need not know the services.
#include "runtime/shutdown.hpp"

namespace calcmeter {

// Both functions run inside signal handlers: async-signal-safe calls only. What a give-back
// writes waits stopWaitMilliseconds at most for a terminal without room (writeAllWithin): the
// stop must not wait for a terminal nobody reads.
inline constexpr int stopWaitMilliseconds = 300;
void joinJobControl(StopFunction beforeStop, StopFunction afterContinue);
void leaveJobControl(StopFunction beforeStop, StopFunction afterContinue);

// For the handlers of SIGTSTP (before the process stops) and SIGCONT.
void runBeforeStop();
void runAfterContinue();

}  // namespace calcmeter
