/*
 * Runs routines in a loop; a thrown handover unwinds the old routine's stack before the next
 * starts.
 */
#include "runtime/top_level.hpp"

#include "runtime/program_end.hpp"
#include "runtime/termination.hpp"

namespace calcmeter {

void enter(Routine next) { throw Transfer{next}; }

void runTopLevel(Routine first) {
  Routine next = first;
  for (;;) {
    // Checked before each routine, so a pending termination signal wins over a handover.
    endIfTerminationRequested();
    try {
      next();
      endProgram();
    } catch (const Transfer& transfer) {
      next = transfer.next;
    }
  }
}

}  // namespace calcmeter
