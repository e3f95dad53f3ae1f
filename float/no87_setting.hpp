#pragma once
#include <string_view>

namespace calcmeter {

// What the environment says about NO87: whether the variable is there (its name in capitals,
// exactly), and the text to echo at start: its value after leading blanks (code 32 only),
// trailing blanks kept; empty when nothing is to be written.
struct No87Setting {
  bool present = false;
  std::string_view echo;
};

No87Setting readNo87Setting(const char* const* environment);

}  // namespace calcmeter
