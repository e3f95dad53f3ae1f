/*
 * Builds the texts of an error end as strings: errorReport joins pieces from the message table
 * with a code location, lowLevelReport puts a computed number ahead of a low-level text.
 */
#include "runtime/error_report.hpp"

#include <array>
#include <cstdio>

#include "runtime/messages.hpp"

// Provided by the linker: the first byte of the executable's image.
extern "C" const char __executable_start;

namespace calcmeter {

std::string formatLocation(std::uintptr_t codeAddress) {
  const auto imageStart = reinterpret_cast<std::uintptr_t>(&__executable_start);
  // An address below the image start stays whole, since the unsigned subtraction would wrap.
  // Offset 0x12345 prints as 0001:2345, nine characters plus the terminator.
  const std::uintptr_t offset = codeAddress >= imageStart ? codeAddress - imageStart : codeAddress;
  std::array<char, 10> text{};
  std::snprintf(text.data(), text.size(), "%04X:%04X", static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
  return text.data();
}

std::string errorReport(ErrorCode code, std::uintptr_t codeAddress) {
  std::string report{lineBreak};
  report += messageFor(code);
  // Code 0x9007 gets the location; 0x9802 lies above the limit and stays a bare message.
  if (code < 0x9400) {
    report += messageFor(text::in);
    report += messageFor(text::module);
    report += moduleName;
    report += messageFor(text::atAddress);
    report += formatLocation(codeAddress);
  }
  report += lineBreak;
  return report;
}

std::string lowLevelReport(ErrorCode code) {
  std::array<char, 8> number{};
  // 0x9A02 has low byte 2, giving R6002.
  std::snprintf(number.data(), number.size(), "R%04u", 6000U + errorNumber(code));
  std::string report{lineBreak};
  report += "run-time error ";
  report += number.data();
  report += lineBreak;
  report += lowLevelText(code);
  if (code != error::dosVersionTooOld) report += lineBreak;
  return report;
}

}  // namespace calcmeter
