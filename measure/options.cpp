#include "measure/options.hpp"

#include <charconv>
#include <cstdlib>

#include "runtime/visible_text.hpp"

namespace calcmeter::measure {
namespace {

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number of seconds: digits with at most one point, no sign, no exponent.
std::optional<double> secondsValue(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  if (text.find('.') != text.rfind('.') || text == ".") return std::nullopt;
  const std::string copy{text};
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

std::string_view usageText() {
  return "usage: calcmeter-measure [--seconds S | --runs N] [--seed N] [--json]\n"
         "       calcmeter-measure --help | --version\n"
         "Times the benchmark's workload on the x87 unit and on its emulation, and checks that the\n"
         "unit computes exactly as the emulation. Exit code 0 when the paths agree, 1 when they\n"
         "differ, 2 for a command line not understood, 3 when the report cannot be written.\n"
         "  --seconds S  time each path for about S seconds (default 1)\n"
         "  --runs N     time each path for N runs instead\n"
         "  --seed N     seed of the check's generated operations (default 1)\n"
         "  --json       every figure as JSON, for scripts\n";
}

ParsedOptions parseOptions(const std::vector<std::string_view>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view word = arguments[i];
    std::optional<std::string_view> attached;
    if (const auto equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
      attached = word.substr(equals + 1);
      word = word.substr(0, equals);
    }
    const bool takesValue = word == "--seconds" || word == "--runs" || word == "--seed";
    if (!takesValue && attached) return {o, "option " + visibleText(word) + " takes no value"};
    std::string_view value;
    if (takesValue) {
      if (!attached && i + 1 >= arguments.size()) return {o, "option " + std::string(word) + " needs a value"};
      value = attached ? *attached : arguments[++i];
    }
    if (word == "--json") {
      o.json = true;
    } else if (word == "--help") {
      o.help = true;
    } else if (word == "--version") {
      o.version = true;
    } else if (word == "--seconds") {
      const auto seconds = secondsValue(value);
      if (!seconds || *seconds <= 0 || *seconds > longestSeconds) {
        return {o, "--seconds wants a number of seconds above 0 and at most 3600"};
      }
      o.seconds = *seconds;
    } else if (word == "--runs") {
      const auto runs = wholeNumber(value);
      if (!runs || *runs < 1 || *runs > static_cast<std::uint64_t>(mostRuns)) {
        return {o, "--runs wants a whole number from 1 to 1000000"};
      }
      o.runs = static_cast<int>(*runs);
    } else if (word == "--seed") {
      const auto seed = wholeNumber(value);
      if (!seed) return {o, "--seed wants a whole number from 0 to 18446744073709551615"};
      o.seed = *seed;
    } else {
      return {o, "unknown option " + visibleText(arguments[i])};
    }
  }
  return parsed;
}

}  // namespace calcmeter::measure
