#pragma once
// The emulation path's state: the sticky exception flags with the meaning of the x87 status
// word, and the evaluation stack in memory. The control settings stand as the engine sets them
// (rounding to nearest, 64-bit precision); the one step that rounds otherwise, the floor's
// FRNDINT, is given its direction.
#include <array>
#include <cstdint>

#include "float/soft_real.hpp"
#include "float/x87_status.hpp"

namespace calcmeter {

// The unit's exception flags, and one mark of the emulation's own.
namespace softFlag {
using namespace x87::flag;
// Set with `invalid` when the square root of a negative value caused it (error 5, not 6).
inline constexpr std::uint16_t squareRootMark = 0x8000;
}  // namespace softFlag

// The fixed evaluation stack: 14 entries. The multi-step operations (the logarithm and the
// power) keep their working values here as the unit keeps them in its registers; every operation
// leaves it as it found it, so it is empty at every statement boundary.
class SoftStack {
 public:
  static constexpr int capacity = 14;
  // A fifteenth entry is a stack fault: invalid operation. Inline, so that a step list's push
  // stores the value where it is and waits for nothing.
  void push(const SoftReal& x) {
    if (depth_ == capacity) [[unlikely]] fault();
    entries_[static_cast<std::size_t>(depth_++)] = x;
  }
  SoftReal pop();
  SoftReal& top(int below = 0) { return entries_[static_cast<std::size_t>(depth_ - 1 - below)]; }
  int depth() const { return depth_; }
  void clear() { depth_ = 0; }
  void dropTo(int depth) { depth_ = depth < depth_ ? depth : depth_; }

 private:
  [[gnu::cold]] static void fault();

  std::array<SoftReal, capacity> entries_{};
  int depth_ = 0;
};

struct SoftState {
  std::uint16_t flags = 0;
  SoftStack stack;
};

// The one state of the program's engine.
extern SoftState softEngineState;
inline SoftState& softState() { return softEngineState; }

// The working values of one step list (the logarithm, the power), held on the evaluation stack as
// the unit holds them in its registers; they leave it when the frame's scope ends. An error raised
// inside the step list ends that scope too when a landing catches it (a tool's, a test's): the
// error is thrown to the landing, and the unwinding runs this destructor. In the program nothing
// unwinds: the error report and the shutdown follow at once, and the stack is not used again.
class SoftStackFrame {
 public:
  SoftStackFrame() : base_(softState().stack.depth()) {}
  ~SoftStackFrame() { softState().stack.dropTo(base_); }
  SoftStackFrame(const SoftStackFrame&) = delete;
  SoftStackFrame& operator=(const SoftStackFrame&) = delete;
  // The step list goes on with the value it pushed, not with a load of the entry, so that the
  // store is off the chain of results.
  SoftReal hold(const SoftReal& x) {
    softState().stack.push(x);
    return x;
  }

 private:
  int base_;
};


// Empty stack, clear flags, the standing control settings (rounding to nearest).
void softReset();

// Raises the run-time error for the trapped conditions in `flags`, first match in this order:
// square root of a negative value (5), invalid operation (6), division by zero (11), overflow (6).
[[noreturn]] void softRaiseTrapped(std::uint16_t flags);

// Records what an operation raised and stops at the operation when a trapped condition is set.
inline void softSignal(std::uint16_t raised) {
  softState().flags |= raised;
  if (raised & softFlag::trapped) softRaiseTrapped(raised);
}

}  // namespace calcmeter
