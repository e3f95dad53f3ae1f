#pragma once
// The 23 lines of the information page, as code page 437 bytes, each 75 characters.
#include <array>
#include <string>
#include <string_view>

namespace calcmeter::info {

inline constexpr int lineCount = 23;
inline constexpr std::string_view prompt = "***  Hit The SPACE BAR To Continue  ***";
inline constexpr std::string_view chipLabel = "8087-2";

const std::array<std::string, lineCount>& pageLines();

// The build note of rows 18 to 20: product and version, compiler and floating-point paths, the
// date and time of the build. Rows 18 and 19 hold 69 characters, row 20 holds 52.
std::array<std::string, 3> buildNote();

}  // namespace calcmeter::info
