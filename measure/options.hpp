#pragma once
// calcmeter-measure's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calcmeter::measure {

struct Options {
  double seconds = 1.0;          // about how long each path is timed
  std::optional<int> runs;       // runs per path, in place of the time
  std::uint64_t seed = 1;        // of the check's generated operands
  bool json = false;
  bool help = false;
  bool version = false;
};

inline constexpr std::uint64_t longestSeconds = 3600;
// Each run's time is kept, so a series holds at most this many (8 MB).
inline constexpr int mostRuns = 1000000;

// The options, or the reason the command line is not understood.
struct ParsedOptions {
  Options options;
  std::string problem;  // empty when the line was understood
};
ParsedOptions parseOptions(const std::vector<std::string_view>& arguments);

std::string_view usageText();

// What standard error shows for a command line not understood: the problem, and where the
// options are described; a few lines, not the whole usage.
std::string commandLineHint(std::string_view problem);

// The exit codes beside the check's 0 (the paths agree) and 1 (they differ).
inline constexpr int exitCommandLineNotUnderstood = 2;
inline constexpr int exitReportNotWritten = 3;

}  // namespace calcmeter::measure
