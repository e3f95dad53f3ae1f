#pragma once
// A failure a service learns of beside the program's flow (a print spooler that ended badly),
// raised by the flow itself at its next statement boundary, where raising is safe.
#include "runtime/error_codes.hpp"

namespace calcmeter {

// Any thread: records the error (the first one stays) and sets the event-pending flag.
void raiseAtNextBoundary(ErrorCode code);

// The program's flow, at a statement boundary: raises the recorded error, if any.
void raiseDeferredError();

}  // namespace calcmeter
