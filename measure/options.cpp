#include "measure/options.hpp"

#include <charconv>
#include <limits>

#include "runtime/visible_text.hpp"

namespace calcmeter::measure {
namespace {

constexpr std::string_view digits = "0123456789";

// A word from the command line as a problem quotes it: shown, never obeyed by the terminal.
std::string quoted(std::string_view word) {
  std::string text = visibleText(word);
  text.insert(text.begin(), '\'');
  text += '\'';
  return text;
}

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool onlyDigits(std::string_view text) { return text.find_first_not_of(digits) == std::string_view::npos; }
bool aboveZero(std::string_view digitsOnly) { return digitsOnly.find_first_not_of('0') != std::string_view::npos; }

// A number of seconds in digits with at most one point (90, 2.5, .5), no sign and no exponent,
// above 0 and at most longestSeconds. The range is judged on the digits themselves, so that the
// rounding to a double neither lets 3600.0000000000000001 in nor keeps a tiny 0.000...1 out.
std::optional<double> secondsValue(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (!onlyDigits(whole) || !onlyDigits(fraction) || whole.size() + fraction.size() == 0) return std::nullopt;
  const auto wholeSeconds = whole.empty() ? std::optional<std::uint64_t>{0} : wholeNumber(whole);
  if (!wholeSeconds || (*wholeSeconds == 0 && !aboveZero(fraction))) return std::nullopt;
  if (*wholeSeconds > longestSeconds || (*wholeSeconds == longestSeconds && aboveZero(fraction))) return std::nullopt;
  // Digits below every positive double stay above 0: the value is left at the smallest one.
  double seconds = std::numeric_limits<double>::denorm_min();
  std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  return seconds;
}

// Reads the value of --seconds, --runs or --seed into the options; the problem, or nothing.
std::string readValue(Options& o, std::string_view name, std::string_view value) {
  if (name == "--seconds") {
    const auto seconds = secondsValue(value);
    if (!seconds) return "--seconds wants a number of seconds in digits (such as 0.5 or 90), above 0 and at most 3600";
    o.seconds = *seconds;
  } else if (name == "--runs") {
    const auto runs = wholeNumber(value);
    if (!runs || *runs < 1 || *runs > static_cast<std::uint64_t>(mostRuns)) {
      return "--runs wants a whole number from 1 to 1000000";
    }
    o.runs = static_cast<int>(*runs);
  } else {
    const auto seed = wholeNumber(value);
    if (!seed) return "--seed wants a whole number from 0 to 18446744073709551615";
    o.seed = *seed;
  }
  return {};
}

}  // namespace

std::string_view usageText() {
  return "usage: calcmeter-measure [--seconds S | --runs N] [--seed N] [--json]\n"
         "       calcmeter-measure -h | --help | --version\n"
         "Times the benchmark's workload on the x87 unit and on its emulation, and checks that the\n"
         "unit computes exactly as the emulation. Exit code 0 when the paths agree, 1 when they\n"
         "differ, 2 for a command line not understood, 3 when the report cannot be written.\n"
         "  --seconds S  time each path for about S seconds, 0 < S <= 3600 (default 1)\n"
         "  --runs N     time each path for N runs instead, 1 to 1000000\n"
         "  --seed N     seed of the check's generated operations (default 1)\n"
         "  --json       every figure as JSON, for scripts\n";
}

std::string commandLineHint(std::string_view problem) {
  return "calcmeter-measure: " + std::string(problem) + "\nTry 'calcmeter-measure --help' for the options.\n";
}

ParsedOptions parseOptions(const std::vector<std::string_view>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  bool secondsGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view word = arguments[i];
    if (!word.starts_with('-') || word == "-") {
      return {o, "unexpected argument " + quoted(word) + " (the program takes options only)"};
    }
    std::optional<std::string_view> attached;
    if (const auto equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
      attached = word.substr(equals + 1);
      word = word.substr(0, equals);
    }
    const bool takesValue = word == "--seconds" || word == "--runs" || word == "--seed";
    if (!takesValue && attached) return {o, "option " + quoted(word) + " takes no value"};
    if (takesValue) {
      if (!attached && i + 1 >= arguments.size()) return {o, "option " + quoted(word) + " needs a value"};
      if (std::string problem = readValue(o, word, attached ? *attached : arguments[++i]); !problem.empty()) {
        return {o, problem};
      }
      secondsGiven = secondsGiven || word == "--seconds";
    } else if (word == "--json") {
      o.json = true;
    } else if (word == "--help" || word == "-h") {
      o.help = true;
    } else if (word == "--version") {
      o.version = true;
    } else {
      return {o, "unknown option " + quoted(arguments[i])};
    }
  }
  // The usage offers them as alternatives: neither may silently win.
  if (secondsGiven && o.runs) return {o, "--runs and --seconds are alternatives: give one of them"};
  return parsed;
}

}  // namespace calcmeter::measure
