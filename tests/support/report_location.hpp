#pragma once
// What addr2line makes of an error report's location, as the README tells a user to ask it.
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.hpp"

namespace calcmeter::testing {

// addr2line's answer (the function, then its file and line) for the location that ends a report
// line ("... at address 0002:3C97\r\n") in the executable; with `inlines`, for each function
// inlined there too, the innermost first, the function that holds them last.
inline std::string resolveReportLocation(const std::string& executable, const std::string& report,
                                         bool inlines = false) {
  if (report.size() < 11) return {};
  const std::string location = report.substr(report.size() - 11, 9);
  const std::string offset = "0x" + location.substr(0, 4) + location.substr(5);
  std::vector<std::string> arguments{"-f", "-C", "-e", executable, offset};
  if (inlines) arguments.insert(arguments.begin(), "-i");
  return location + ": " + runProgram("/usr/bin/addr2line", arguments, {}).output;
}

// The answer names a line of the source file (whose path ends in `file`), not "file:?".
inline bool namesLineOf(const std::string& resolved, std::string_view file) {
  const std::string wanted = std::string(file) + ":";
  const std::size_t at = resolved.find(wanted);
  return at != std::string::npos && at + wanted.size() < resolved.size() &&
         resolved[at + wanted.size()] >= '0' && resolved[at + wanted.size()] <= '9';
}

}  // namespace calcmeter::testing
