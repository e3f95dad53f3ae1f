#pragma once
// The top-level loop. The application's routines never return to a caller: a routine hands
// over by entering the next one, and a key handler starts by abandoning whatever ran. Both
// are a jump back to this loop, which then runs the next routine, so the stack never grows.

namespace calcmeter {

using Routine = void (*)();

// Thrown to reach the top-level loop; carries the routine to run next. Not an error.
struct Transfer {
  Routine next;
};

// Abandons the running routine and runs `next` from the top-level loop.
[[noreturn]] void enter(Routine next);

// Runs `first`, then whatever routine each transfer names. A routine that returns ends the
// program normally. Never returns.
[[noreturn]] void runTopLevel(Routine first);

}  // namespace calcmeter
