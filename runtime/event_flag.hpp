#pragma once
#include <atomic>

namespace calcmeter {

// The one flag every statement boundary tests. Set by the keyboard watch when a trapped key has
// been pressed (after its pressed mark, with release ordering) and by the termination watch when
// the program has been asked to end; cleared by the statement boundary that takes the events in.
inline std::atomic<bool> eventPending{false};

}  // namespace calcmeter
