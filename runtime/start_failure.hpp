#pragma once
// A resource the program cannot start without (a descriptor, a thread, a signal handler, the
// terminal's settings): one line on standard error naming it, the services started so far
// stopped (the terminal given back), exit code 1, as when there is no terminal at all.
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace calcmeter {

// `what` names the resource ("a wake-up descriptor for the keyboard watch"); `error` is the
// errno value of the failure.
[[noreturn]] void endForLackOf(const char* what, int error);

// A descriptor, handler or setting call's result, checked: a negative one ends the program.
inline int acquired(int result, const char* what) {
  if (result < 0) endForLackOf(what, errno);
  return result;
}

// A service thread, or the end of the program when none can be started (no memory for its
// stack, the process's thread limit).
template <class Body>
std::thread startServiceThread(const char* what, Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error& failure) {
    endForLackOf(what, failure.code().value());
  }
}

}  // namespace calcmeter
