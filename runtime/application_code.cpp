#include "runtime/application_code.hpp"

#include <unwind.h>

// Set by the program's link (program/application_code.ld) around the application's code; absent,
// and so null, in an executable linked without it (the tools, the tests of single services).
extern "C" {
extern const char calcmeter_application_start[] __attribute__((weak));
extern const char calcmeter_application_end[] __attribute__((weak));
}

namespace calcmeter {
namespace {

struct Search {
  std::uintptr_t start;
  std::uintptr_t end;
  std::uintptr_t found;
};

_Unwind_Reason_Code visitFrame(_Unwind_Context* context, void* data) {
  auto& search = *static_cast<Search*>(data);
  int beforeInstruction = 0;
  const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
  // A caller's frame holds a return address, often the first byte of the next function when the
  // call never returns: one byte back lies inside the call itself.
  const std::uintptr_t at = beforeInstruction != 0 ? ip : ip - 1;
  if (at < search.start || at >= search.end) return _URC_NO_REASON;
  search.found = at;
  return _URC_END_OF_STACK;  // stops the walk
}

}  // namespace

std::uintptr_t applicationCallSite(std::uintptr_t fallback) {
  Search search{reinterpret_cast<std::uintptr_t>(calcmeter_application_start),
                reinterpret_cast<std::uintptr_t>(calcmeter_application_end), 0};
  if (search.start == 0 || search.start >= search.end) return fallback;
  _Unwind_Backtrace(visitFrame, &search);
  return search.found != 0 ? search.found : fallback;
}

}  // namespace calcmeter
