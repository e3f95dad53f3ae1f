#pragma once
// Where the application's code lies, so that an error a service raises deep inside the run time
// is reported at the application's statement that called the service.
#include <cstdint>

namespace calcmeter {

// The code address inside the innermost call, among the calls now on the stack, that the
// application's code (app/ and bench/) made; `fallback` when no call is the application's
// (an error raised outside it) or when the executable does not mark the application's code.
std::uintptr_t applicationCallSite(std::uintptr_t fallback);

}  // namespace calcmeter
