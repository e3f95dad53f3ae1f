/*
 * Passes one error code between threads through a single atomic slot, where 0 means empty.
 */
#include "runtime/deferred_error.hpp"

#include <atomic>

#include "runtime/event_flag.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {
namespace {
std::atomic<ErrorCode> deferred{0};
}  // namespace

void raiseAtNextBoundary(ErrorCode code) {
  ErrorCode none = 0;
  // Stores only into an empty slot: with 5 pending, a later 7 is dropped.
  deferred.compare_exchange_strong(none, code, std::memory_order_release);
  eventPending.store(true, std::memory_order_release);
}

void raiseDeferredError() {
  if (deferred.load(std::memory_order_relaxed) == 0) return;
  if (const ErrorCode code = deferred.exchange(0, std::memory_order_acquire)) raiseError(code);
}

}  // namespace calcmeter
