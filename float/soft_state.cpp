#include "float/soft_state.hpp"

#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {

SoftState softEngineState;

void SoftStack::fault() { softSignal(softFlag::invalid); }

SoftReal SoftStack::pop() {
  if (depth_ == 0) softSignal(softFlag::invalid);
  return entries_[static_cast<std::size_t>(--depth_)];
}

void softReset() {
  softEngineState.flags = 0;
  softEngineState.stack.clear();
}

void softRaiseTrapped(std::uint16_t flags) {
  // The operation is abandoned here: under a landing its frames unwind and give back what they
  // held of this state; in the program the error ends the run.
  if (flags & softFlag::invalid) {
    raiseError((flags & softFlag::squareRootMark) ? error::illegalFunctionCall : error::overflow);
  }
  if (flags & softFlag::zeroDivide) raiseError(error::divisionByZero);
  raiseError(error::overflow);
}

}  // namespace calcmeter
