#pragma once
// The statement boundary. Every statement of the application begins with checkEvents(); with no
// key pending it is one relaxed load of the event flag and a branch, in line: no call, no lock,
// no system call. The rest is out of line.
#include <atomic>

#include "runtime/event_flag.hpp"

namespace calcmeter {

// checkEvents once the flag is found set: a pending termination request ends the program; a
// failure a service reported meanwhile (raiseAtNextBoundary) is raised; the presses are taken
// in; a queued trap's handler starts and does not return.
[[gnu::noinline, gnu::cold]] void handlePendingEvents();

}  // namespace calcmeter

// A macro, not an inline function, so that the line table puts the out-of-line call in the
// statement it opens: an error raised there (a failure a service's thread found) is reported at,
// and addr2line names, the application's line rather than this header's.
#define checkEvents() \
  (__builtin_expect(::calcmeter::eventPending.load(std::memory_order_relaxed), false) ? ::calcmeter::handlePendingEvents() : void())

namespace calcmeter {

// Records trapped presses, flips the printer echo and holds while paused; never starts a
// handler. For waits inside a statement (the speaker's).
void takeInPresses();

}  // namespace calcmeter
