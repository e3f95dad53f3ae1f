#pragma once
// Which sanitizer the tests were built with, for the few tests whose conditions it changes.
#include <string_view>

namespace calcmeter::testing {

inline constexpr bool underThreadSanitizer() {
#ifdef CALCMETER_SANITIZED
  return std::string_view(CALCMETER_SANITIZED).find("thread") != std::string_view::npos;
#else
  return false;
#endif
}

}  // namespace calcmeter::testing
