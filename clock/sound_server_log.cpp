/*
 * Points the client library's log at a null target. A mutex serialises the callers, success is
 * remembered, and a failed attempt is repeated on the next call.
 */
#include "clock/sound_server_log.hpp"

#include <mutex>

#include "clock/run_time_library.hpp"

namespace calcmeter {
namespace {

using ParseLogTargetFunction = void* (*)(const char* target);
using SetLogTargetFunction = void (*)(void* target);
using FreeLogTargetFunction = void (*)(void* target);

// True once the log is silenced.
bool setNullTarget() {
  // This object's end does not close the library, so the target set below stays in force.
  const RunTimeLibrary library("libpulse.so.0");
  ParseLogTargetFunction parseTarget = nullptr;
  SetLogTargetFunction setTarget = nullptr;
  FreeLogTargetFunction freeTarget = nullptr;
  // All three functions are found before the log is touched, so a missing one leaves it unchanged.
  if (!library.take(parseTarget, "pa_log_parse_target") || !library.take(setTarget, "pa_log_set_target") ||
      !library.take(freeTarget, "pa_log_target_free")) {
    return false;
  }
  void* const nowhere = parseTarget("null");
  if (!nowhere) return false;
  // The log takes a copy.
  setTarget(nowhere);
  freeTarget(nowhere);
  return true;
}

}  // namespace

bool silenceSoundServerLog() {
  static std::mutex lock;
  static bool silenced = false;
  const std::lock_guard hold(lock);
  if (!silenced) silenced = setNullTarget();
  return silenced;
}

}  // namespace calcmeter
