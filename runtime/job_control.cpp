#include "runtime/job_control.hpp"

#include <array>
#include <atomic>
#include <cstdlib>

namespace calcmeter {
namespace {

struct Member {
  std::atomic<StopFunction> beforeStop{nullptr};
  std::atomic<StopFunction> afterContinue{nullptr};
};
// Read from signal handlers, so each slot is a pair of atomic pointers; two are plenty.
std::array<Member, 2> members{};

}  // namespace

void joinJobControl(StopFunction beforeStop, StopFunction afterContinue) {
  for (Member& member : members) {
    StopFunction expected = nullptr;
    if (member.beforeStop.load() == beforeStop || member.beforeStop.compare_exchange_strong(expected, beforeStop)) {
      member.afterContinue.store(afterContinue);
      return;
    }
  }
  // Every slot taken: a programming fault, found at once by the tests.
  std::abort();
}

void leaveJobControl(StopFunction beforeStop, StopFunction afterContinue) {
  for (Member& member : members) {
    if (member.beforeStop.load() != beforeStop || member.afterContinue.load() != afterContinue) continue;
    member.afterContinue.store(nullptr);
    member.beforeStop.store(nullptr);
  }
}

void runBeforeStop() {
  for (Member& member : members) {
    if (StopFunction give = member.beforeStop.load()) give();
  }
}

void runAfterContinue() {
  for (Member& member : members) {
    if (StopFunction take = member.afterContinue.load()) take();
  }
}

}  // namespace calcmeter
