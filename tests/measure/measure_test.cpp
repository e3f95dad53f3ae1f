// calcmeter-measure as a user runs it (its JSON, its table, its exit codes and its usage), the
// 53-bit stand-in for a reduced-precision unit found out, and the table's figures against the
// JSON's from one report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "float/engine.hpp"
#include "float/soft_state.hpp"
#include "float/x87_instructions.hpp"
#include "measure/measure.hpp"
#include "measure/options.hpp"
#include "measure/path_timing.hpp"
#include "measure/rating.hpp"
#include "measure/report.hpp"
#include "support/child_process.hpp"
#include "support/pty_program.hpp"
#include "tests/measure/json_reader.hpp"
#include "runtime/version.hpp"

namespace calcmeter {
namespace {

using measure::Options;
using measure::parseOptions;
using testing::JsonReader;
using testing::JsonValue;
using testing::runProgram;

// A missing member fails the test with its path but does not stop it; the -1 lets the caller go on
// without following a null pointer.
double number(const JsonValue& json, std::string_view path) {
  const JsonValue* v = json.at(path);
  EXPECT_NE(v, nullptr) << path;
  return v ? v->number : -1;
}

// Works like number, with an empty text for a missing member. For a number it gives the digits as
// they stand in the JSON.
std::string text(const JsonValue& json, std::string_view path) {
  const JsonValue* v = json.at(path);
  EXPECT_NE(v, nullptr) << path;
  return v ? v->text : "";  // a number as written
}

// A newline ends a line and does not begin another: "a\nb\n" and "a\nb" both give a and b. Blank
// lines in between are kept, and an empty text has no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Output that is not JSON fails the test and is shown. The null value returned in its place has no
// members, so later lookups come out as missing.
JsonValue readJson(const std::string& output) {
  const auto json = JsonReader::read(output);
  EXPECT_TRUE(json.has_value()) << output;
  return json.value_or(JsonValue{});
}

#ifndef CALCMETER_HAS_X87

// Without an x87 unit: the emulation alone is timed, and the check says why it was not made.
TEST(MeasureProgram, WithoutTheUnitTimesTheEmulationAndSkipsTheCheck) {
  const auto result = runProgram(CALCMETER_MEASURE, {"--json", "--runs", "5"}, {});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  const JsonValue json = readJson(result.output);
  EXPECT_EQ(text(json, "check.verdict"), "skipped");
  EXPECT_NE(text(json, "check.skip_reason"), "");
  // Has to be an ASSERT, as the next line follows the pointer.
  ASSERT_NE(json.at("unit.timed"), nullptr);
  EXPECT_FALSE(json.at("unit.timed")->boolean);
  EXPECT_EQ(number(json, "emulation.runs"), 5);
  EXPECT_GT(number(json, "emulation.median_ns"), 0);
  // The table says so on a line of its own.
  const auto table = runProgram(CALCMETER_MEASURE, {"--runs", "3"}, {});
  EXPECT_EQ(table.exitCode, 0);
  const std::vector<std::string> lines = linesOf(table.output);
  // The reason is taken from the JSON of the first run, so both forms must word it alike, and it
  // must fill a whole line of the table.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "check of the x87 unit skipped: " + text(json, "check.skip_reason")),
            lines.end())
      << table.output;
}

#else

TEST(MeasureProgram, JsonOnThisMachineShowsThePathsAgreeingAndExitsZero) {
  // Run count and seed are given so that they can be found again in the report.
  const auto result = runProgram(CALCMETER_MEASURE, {"--json", "--runs", "20", "--seed", "7"}, {});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "");  // no progress line: standard error is not a terminal
  const JsonValue json = readJson(result.output);
  EXPECT_EQ(text(json, "check.verdict"), "exact");
  EXPECT_EQ(number(json, "exit_code"), 0);
  EXPECT_EQ(number(json, "seed"), 7);
  EXPECT_EQ(number(json, "check.run_values.cases"), 796);
  EXPECT_EQ(number(json, "check.reference_values.cases"), 16);
  EXPECT_GE(number(json, "check.exact_operations.cases"), 100000);
  // The total is made up of these three groups. The rounding tallies checked further down are not
  // part of it.
  EXPECT_EQ(number(json, "check.cases"), number(json, "check.run_values.cases") +
                                             number(json, "check.reference_values.cases") +
                                             number(json, "check.exact_operations.cases"));
  EXPECT_EQ(number(json, "check.differ"), 0);
  EXPECT_EQ(json.at("check.first_differences")->items.size(), 0U);
  // The tallies by operation must add up to the group's total, so that no case is missing from the
  // breakdown or counted twice. Whole numbers of this size add up exactly in a double.
  double byOperation = 0;
  for (const auto& [name, tally] : json.at("check.exact_operations.by_operation")->members) {
    byOperation += tally.at("cases")->number;
  }
  EXPECT_EQ(byOperation, number(json, "check.exact_operations.cases"));
  // The unit is not correctly rounded in every case, but in most.
  for (const char* step : {"check.rounding.fyl2x", "check.rounding.f2xm1"}) {
    const double cases = number(json, std::string(step) + ".cases");
    const double correct = number(json, std::string(step) + ".correctly_rounded");
    EXPECT_GT(correct, 0.9 * cases) << step;
    EXPECT_LE(correct, cases) << step;
  }
  for (const char* path : {"unit", "emulation"}) {
    const std::string p = path;
    EXPECT_EQ(number(json, p + ".runs"), 20) << path;
    EXPECT_EQ(number(json, p + ".computation.runs"), 20) << path;
    EXPECT_GT(number(json, p + ".minimum_ns"), 0) << path;
    EXPECT_LE(number(json, p + ".minimum_ns"), number(json, p + ".median_ns")) << path;
    // The speed factor from the median, cut to hundredths.
    const double factor = 40.75e9 / number(json, p + ".median_ns");
    // Cutting can take off nearly 0.01, and the relative part leaves room for the program's own
    // rounding. A median of 3.46 s gives 11.777, which is reported as 11.77.
    EXPECT_NEAR(number(json, p + ".speed_factor"), factor, factor * 1e-6 + 0.01) << path;
  }
  // The ratio is written with a limited number of digits, hence a tolerance where the medians
  // themselves are whole nanoseconds.
  EXPECT_NEAR(number(json, "emulation_over_unit"), number(json, "emulation.median_ns") / number(json, "unit.median_ns"),
              1e-4);
  EXPECT_NEAR(number(json, "computation_emulation_over_unit"),
              number(json, "emulation.computation.median_ns") / number(json, "unit.computation.median_ns"), 1e-4);
}

TEST(MeasureProgram, FindsOutAUnitComputingAt53Bits) {
  const auto json = runProgram(CALCMETER_MEASURE_53BIT, {"--json", "--runs", "3"}, {});
  // Exit code 1 says that the measuring worked and the check found differences; a command line
  // that is not understood gives 2.
  ASSERT_EQ(json.exitCode, 1) << json.output << json.errors;
  const JsonValue report = readJson(json.output);
  EXPECT_EQ(text(report, "check.verdict"), "different");
  EXPECT_GT(number(report, "check.differ"), 0);
  // Precision control rounds the arithmetic and the square root; comparisons and loads are untouched.
  for (const char* op : {"add", "sub", "mul", "div", "sqrt"}) {
    // Each of the five must show differences of its own, or one operation's errors could hide that
    // another is not compared at all.
    EXPECT_GT(number(report, std::string("check.exact_operations.by_operation.") + op + ".differ"), 0) << op;
  }
  for (const char* op : {"cmp", "loadSingle", "loadDouble"}) {
    EXPECT_EQ(number(report, std::string("check.exact_operations.by_operation.") + op + ".differ"), 0) << op;
  }
  const auto& first = report.at("check.first_differences")->items;
  // With an empty list the loop below would check nothing and pass.
  ASSERT_FALSE(first.empty());
  for (const JsonValue& d : first) {
    EXPECT_FALSE(d.at("operation")->text.empty());
    EXPECT_FALSE(d.at("operands")->text.empty());
    // The two results must differ as written too: digits too few to tell them apart would make the
    // line useless to a reader.
    EXPECT_NE(d.at("unit")->text, d.at("exact")->text);
  }

  const auto table = runProgram(CALCMETER_MEASURE_53BIT, {"--runs", "3"}, {});
  EXPECT_EQ(table.exitCode, 1);
  // The number comes from the JSON of a separate run. The two agree because neither run is given a
  // seed, and the default seed leads both to the same cases.
  EXPECT_NE(table.output.find("verdict: different in " + text(report, "check.differ") + " of "), std::string::npos)
      << table.output;
  // An operation named with its operands, the unit's result and the exact one.
  bool operationShown = false;
  for (const std::string& line : linesOf(table.output)) {
    for (const char* op : {"add ", "sub ", "mul ", "div ", "sqrt "}) {
      // The blank after the name keeps a longer name with the same beginning from matching, and
      // the two in front are the table's indent.
      if (line.starts_with(std::string("  ") + op) && line.find(": unit ") != std::string::npos &&
          line.find(", exact ") != std::string::npos) {
        operationShown = true;
      }
    }
  }
  EXPECT_TRUE(operationShown) << table.output;
  // The newline in front demands that the sentence begins a line.
  EXPECT_NE(table.output.find("\nthe unit rounds to 53 bits (double precision)"), std::string::npos) << table.output;
}

#endif

TEST(MeasureProgram, ShowsAProgressLineOnATerminalAndWipesItBeforeTheReport) {
  // On a pseudo-terminal standard error is a terminal, which is the condition for the progress
  // line.
  testing::PtyProgram child(CALCMETER_MEASURE, {"--runs", "300"});
  const auto result = child.finish(std::chrono::seconds(60));
  EXPECT_EQ(result.exitCode, 0);
  const std::string& seen = child.written();
  // The carriage return takes the cursor back to the start of the line, so that one progress text
  // is written over the one before.
  EXPECT_NE(seen.find("\rtiming: "), std::string::npos) << seen;
#ifdef CALCMETER_HAS_X87
  EXPECT_NE(seen.find("\rchecking exact operations: "), std::string::npos) << seen;  // no check without the unit
#endif
  // Return to the start of the line, erase to its end, then the report's first line with nothing
  // in between: this sequence shows that no rest of the progress text is left in front of the
  // report.
  EXPECT_NE(seen.find("\r\x1b[Kcalcmeter-measure " + std::string(productVersion) + ": "), std::string::npos) << seen;
}

TEST(MeasureProgram, CommandLineNotUnderstoodGivesAShortHintAndExitCode2) {
  // Several refused values share these two messages. Conflicting options are tried in either order
  // and in both spellings, as the answer must not depend on which came first.
  const std::string seconds = "calcmeter-measure: --seconds wants a number of seconds in digits (such as 0.5 or 90), "
                              "above 0 and at most 3600";
  const std::string together = "calcmeter-measure: --runs and --seconds are alternatives: give one of them";
  const struct {
    std::vector<std::string> line;
    std::string firstLine;
  } cases[] = {
      {{"--bogus"}, "calcmeter-measure: unknown option '--bogus'"},
      {{"-j"}, "calcmeter-measure: unknown option '-j'"},
      {{"--runs", "1", "extra"}, "calcmeter-measure: unexpected argument 'extra' (the program takes options only)"},
      {{"-"}, "calcmeter-measure: unexpected argument '-' (the program takes options only)"},
      {{"--runs", "1", "--seconds", "2"}, together},
      {{"--seconds=2", "--runs=1"}, together},
      {{"--seconds"}, "calcmeter-measure: option '--seconds' needs a value"},
      {{"--json=yes"}, "calcmeter-measure: option '--json' takes no value"},
      {{"--seconds", "0"}, seconds},
      {{"--seconds", "1e3"}, seconds},
      {{"--runs", "0"}, "calcmeter-measure: --runs wants a whole number from 1 to 1000000"},
      {{"--seed", "-3"}, "calcmeter-measure: --seed wants a whole number from 0 to 18446744073709551615"},
  };
  for (const auto& c : cases) {
    const auto result = runProgram(CALCMETER_MEASURE, c.line, {});
    const std::vector<std::string> lines = linesOf(result.errors);
    SCOPED_TRACE(result.errors);
    EXPECT_EQ(result.exitCode, 2);
    // Nothing may go to standard output, where a caller would take it for a report.
    EXPECT_EQ(result.output, "");
    // front() on an empty vector is undefined, so the test has to end here when there was no
    // message.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.firstLine);
    // Three lines at most keep this a hint; the full usage is left to --help, which the hint must
    // name.
    EXPECT_LE(lines.size(), 3U);
    EXPECT_NE(result.errors.find("calcmeter-measure --help"), std::string::npos);
  }
}

TEST(MeasureProgram, HelpInBothSpellingsAndVersion) {
  const auto help = runProgram(CALCMETER_MEASURE, {"--help"}, {});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.output.starts_with("usage: calcmeter-measure")) << help.output;
  const auto shortHelp = runProgram(CALCMETER_MEASURE, {"-h"}, {});
  EXPECT_EQ(shortHelp.exitCode, 0);
  // Compared with the whole text of --help, so the two spellings cannot drift apart.
  EXPECT_EQ(shortHelp.output, help.output);
  EXPECT_EQ(shortHelp.errors, "");
  const auto version = runProgram(CALCMETER_MEASURE, {"--version"}, {});
  EXPECT_EQ(version.exitCode, 0);
  // The whole output is compared, so the version stands alone on one line.
  EXPECT_EQ(version.output, "calcmeter-measure " + std::string(productVersion) + "\n");
}

TEST(MeasureOptions, ReadsTheValuesInBothSpellings) {
  const auto a = parseOptions({"--seconds", "0.25", "--seed", "42", "--json"});
  // An empty problem means that the line was understood. ASSERT stops the test before it reads
  // options from a line that was refused.
  ASSERT_EQ(a.problem, "");
  EXPECT_EQ(a.options.seconds, 0.25);
  EXPECT_EQ(a.options.seed, 42U);
  EXPECT_TRUE(a.options.json);
  // The run count has no default. It stays unset when only seconds are given, so the two ways of
  // limiting the measuring can be told apart.
  EXPECT_FALSE(a.options.runs.has_value());
  const auto b = parseOptions({"--runs=7", "--seed=3"});
  ASSERT_EQ(b.problem, "");
  EXPECT_EQ(b.options.runs, 7);
  EXPECT_EQ(b.options.seed, 3U);
  // An empty command line shows the defaults: one second of measuring and seed 1.
  const auto c = parseOptions({});
  EXPECT_EQ(c.options.seconds, 1.0);
  EXPECT_EQ(c.options.seed, 1U);
}

// Every number of seconds above 0 and at most 3600 in digits, judged on the digits as written.
TEST(MeasureOptions, SecondsFromJustAbove0To3600) {
  // This is 1e-401, while the smallest positive double is about 4.9e-324. It is above 0 all the
  // same, so it must be accepted and come out as that smallest double, not as 0.
  const std::string tiny = "0." + std::string(400, '0') + "1";  // below every positive double
  // 3600.0000000000000001 becomes exactly 3600 as a double, so only a look at the digits can
  // refuse it. Exponents, signs, a second point and a decimal comma are refused as well, while a
  // point with digits on one side only is enough.
  const struct {
    std::string value;
    double seconds;  // 0: rejected
  } cases[] = {
      {"0.000001", 0.000001}, {"0.1", 0.1}, {".5", 0.5}, {"5.", 5}, {"00090.250", 90.25}, {"3599.999", 3599.999},
      {"3600", 3600},         {"3600.000", 3600}, {tiny, std::numeric_limits<double>::denorm_min()},
      {"0", 0}, {"0.000", 0}, {".", 0}, {"", 0}, {"3600.001", 0}, {"3600.0000000000000001", 0}, {"3601", 0},
      {"99999999999999999999999", 0}, {"1e3", 0}, {"-1", 0}, {"+1", 0}, {"1.5.", 0}, {"1,5", 0},
  };
  for (const auto& c : cases) {
    const auto parsed = parseOptions({"--seconds", c.value});
    SCOPED_TRACE(c.value);
    // 0 can mark the refused rows because it is itself outside the accepted range.
    if (c.seconds == 0) {
      EXPECT_TRUE(parsed.problem.starts_with("--seconds wants ")) << parsed.problem;
    } else {
      EXPECT_EQ(parsed.problem, "");
      // Compared without tolerance: the text must give the very double that the compiler makes of
      // the same literal.
      EXPECT_EQ(parsed.options.seconds, c.seconds);
    }
  }
}

TEST(MeasureOptions, AWordQuotedInTheProblemIsShownNotObeyed) {
  // Control characters come back in caret form, byte 0x1B as ^[ and byte 7 as ^G, so a terminal
  // that shows the message does not carry out the sequence.
  EXPECT_EQ(parseOptions({"--\x1b]0;owned\a"}).problem, "unknown option '--^[]0;owned^G'");
  EXPECT_EQ(parseOptions({"--json\x1b[2J=1"}).problem, "option '--json^[[2J' takes no value");
  // 0x9B is a control character above ASCII and is written as a hexadecimal escape. The literal is
  // in two parts because a hexadecimal escape takes in every hex digit that follows, and the 2
  // would become part of it.
  EXPECT_EQ(parseOptions({"\x9b" "2J"}).problem, "unexpected argument '\\x9b2J' (the program takes options only)");
}

TEST(MeasureStatistics, MedianMinimumAndSpreadBetweenTheQuartiles) {
  // The times are given unsorted on purpose. The first row sorts to 10, 20, 30, 40, 50: median 30,
  // quartiles 20 and 40, and so a spread of 20.
  const struct {
    std::vector<std::int64_t> times;
    std::int64_t median, minimum, spread;
  } cases[] = {
      {{50, 10, 40, 20, 30}, 30, 10, 20},
      {{4, 1, 3, 2}, 2, 1, 2},  // the lower of the two middle runs; quartiles 1 and 3
      {{7}, 7, 7, 0},
      {{9, 100, 9, 9, 9, 9, 9, 9, 9}, 9, 9, 0},  // one slow run does not move the figures
  };
  for (const auto& c : cases) {
    const auto s = measure::statisticsOf(c.times);
    EXPECT_EQ(s.runs, static_cast<int>(c.times.size()));
    EXPECT_EQ(s.medianNs, c.median);
    EXPECT_EQ(s.minimumNs, c.minimum);
    EXPECT_EQ(s.spreadNs, c.spread);
  }
  // No times at all is a valid input and gives a count of 0.
  EXPECT_EQ(measure::statisticsOf({}).runs, 0);
}

TEST(MeasureRating, SpeedFactorAndPlaceOnTheScaleAsTheProgramRatesARun) {
  // An engine path has to be set up before rateRun is called and is stopped again at the end. The
  // emulation is chosen because it is there with or without an x87 unit.
  prepareEnginePath(EnginePath::emulation);
  softReset();
  // The factor is 40.75 s divided by the time, cut and not rounded: 40.75 / 3.46 is 11.777 and
  // gives 11.77, 40.75 / 50 is 0.815 and gives 0.81. A band base of 0 goes with a place outside
  // the graph, at either end.
  const struct {
    std::int64_t nanoseconds;
    double factor;
    int bandBase;
    const char* place;
  } cases[] = {
      {40'750'000'000, 1.00, 1, "band 1 to 7"},
      {3'460'000'000, 11.77, 7, "band 7 to 13"},
      {100'000'000, 407.49, 0, "beyond the graph (>253)"},  // 0.1 s as a single is a little more
      {50'000'000'000, 0.81, 0, "beyond the graph (<1)"},
  };
  for (const auto& c : cases) {
    const measure::Rating r = measure::rateRun(c.nanoseconds);
    // The tolerance only covers the binary form of the hundredths; a factor off by 0.01 fails.
    EXPECT_NEAR(r.speedFactor, c.factor, 1e-9) << c.nanoseconds;
    EXPECT_EQ(r.bandBase, c.bandBase) << c.nanoseconds;
    EXPECT_EQ(r.place, c.place) << c.nanoseconds;
  }
  stopEngine();
}

// ---------------------------------------------------------------------------------------------
// The table against the JSON, from one report: the unit's figures beside the emulation's.
#ifdef CALCMETER_HAS_X87

// The figures of the table's row that begins with the label: the columns after it, which are
// set apart by two blanks or more.
std::vector<std::string> rowFigures(const std::string& table, const std::string& label) {
  for (const std::string& line : linesOf(table)) {
    const std::size_t start = line.find_first_not_of(' ');
    // The label must stand at the first character that is not blank, so the same words further
    // along a line do not count. The first line that fits is used.
    if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
    const std::string rest = line.substr(start + label.size());
    // The label must end at a blank or at the end of the line, or a longer word with the same
    // beginning would match.
    if (!rest.empty() && rest.front() != ' ') continue;
    std::vector<std::string> figures;
    std::size_t at = rest.find_first_not_of(' ');
    while (at != std::string::npos) {
      // One blank belongs to the figure and two end it, so "1.50 us" and "16 of 16" stay whole.
      const std::size_t gap = rest.find("  ", at);
      figures.push_back(rest.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
      at = gap == std::string::npos ? gap : rest.find_first_not_of(' ', gap);
    }
    return figures;
  }
  // A missing row fails the test and shows the table; the empty list then fails the caller's
  // comparison too.
  ADD_FAILURE() << "no row " << label << " in\n" << table;
  return {};
}

std::string microseconds(const JsonValue& json, const std::string& path) {
  // The JSON holds nanoseconds and the table microseconds: 1500 becomes "1.50 us". Using the
  // program's own fixed gives the same digits, so the texts can be compared exactly.
  return measure::fixed(number(json, path) / 1000.0, 2) + " us";
}

std::string tallyText(const JsonValue& json, const std::string& path) {
  // The JSON counts the cases that differ and the table those that agree: 796 cases with 0
  // differing read "796 of 796". As whole numbers they print without the decimals that to_string
  // gives a double.
  const auto cases = static_cast<long long>(number(json, path + ".cases"));
  const auto differ = static_cast<long long>(number(json, path + ".differ"));
  return std::to_string(cases - differ) + " of " + std::to_string(cases);
}

// ASSERT returns from this function only, which is why it must return void; after a failure here
// the caller still goes on to the rows of the check.
void expectTimingRowsAgree(const std::string& table, const JsonValue& json) {
  const struct {
    const char* label;
    const char* key;
  } timeRows[] = {
      {"time per run, median", "median_ns"},          {"time per run, minimum", "minimum_ns"},
      {"spread (quartile to quartile)", "spread_ns"}, {"computation alone, median", "computation.median_ns"},
      {"computation alone, minimum", "computation.minimum_ns"}, {"computation alone, spread", "computation.spread_ns"},
  };
  for (const auto& row : timeRows) {
    const auto figures = rowFigures(table, row.label);
    // One figure for each path, the unit's first. ASSERT guards the two accesses by index below.
    ASSERT_EQ(figures.size(), 2U) << row.label;
    EXPECT_EQ(figures[0], microseconds(json, std::string("unit.") + row.key)) << row.label;
    EXPECT_EQ(figures[1], microseconds(json, std::string("emulation.") + row.key)) << row.label;
  }
  // Counts, factors and places are compared as text, so the table must show them with the very
  // digits of the JSON.
  EXPECT_EQ(rowFigures(table, "runs timed"),
            (std::vector<std::string>{text(json, "unit.runs"), text(json, "emulation.runs")}));
  EXPECT_EQ(rowFigures(table, "computation alone, runs"),
            (std::vector<std::string>{text(json, "unit.computation.runs"), text(json, "emulation.computation.runs")}));
  EXPECT_EQ(rowFigures(table, "speed factor (XT = 40.75 s)"),
            (std::vector<std::string>{text(json, "unit.speed_factor"), text(json, "emulation.speed_factor")}));
  EXPECT_EQ(rowFigures(table, "rating scale"),
            (std::vector<std::string>{text(json, "unit.rating"), text(json, "emulation.rating")}));
  for (const auto& [label, key] : {std::pair{"emulation / unit", "emulation_over_unit"},
                                   std::pair{"computation, emulation / unit", "computation_emulation_over_unit"}}) {
    const auto figures = rowFigures(table, label);
    ASSERT_EQ(figures.size(), 1U) << label;
    // The table's ratio has two decimals and the JSON's more, so rounding may part them by half a
    // hundredth; the 1e-9 covers the inexact binary form of that limit.
    EXPECT_NEAR(std::stod(figures[0]), number(json, key), 0.005 + 1e-9) << label;
  }
}

void expectCheckRowsAgree(const std::string& table, const JsonValue& json) {
  EXPECT_EQ(rowFigures(table, "run values alike on both paths"),
            std::vector<std::string>{tallyText(json, "check.run_values")});
  EXPECT_EQ(rowFigures(table, "reference values, K = 2, 3, 100, 200"),
            std::vector<std::string>{tallyText(json, "check.reference_values")});
  EXPECT_EQ(rowFigures(table, "exact operations alike"),
            std::vector<std::string>{tallyText(json, "check.exact_operations")});
  for (const auto& [label, key] : {std::pair{"FYL2X correctly rounded (not verdict)", "check.rounding.fyl2x"},
                                   std::pair{"F2XM1 correctly rounded (not verdict)", "check.rounding.f2xm1"}}) {
    const double cases = number(json, std::string(key) + ".cases");
    const double correct = number(json, std::string(key) + ".correctly_rounded");
    // The row holds both counts and their share in percent. With 199 of 200 right it would read
    // "199 of 200 (99.50 %)".
    EXPECT_EQ(rowFigures(table, label),
              std::vector<std::string>{text(json, std::string(key) + ".correctly_rounded") + " of " +
                                       text(json, std::string(key) + ".cases") + " (" +
                                       measure::fixed(100 * correct / cases, 2) + " %)"});
  }
  const std::string cases = text(json, "check.cases");
  if (text(json, "check.verdict") == "exact") {
    EXPECT_NE(table.find("verdict: exact in all " + cases + " cases\n"), std::string::npos) << table;
    // An exact report has no differences to list, so the rest applies only to the other verdict.
    return;
  }
  EXPECT_NE(table.find("verdict: different in " + text(json, "check.differ") + " of " + cases + " cases"),
            std::string::npos)
      << table;
  // Each difference recorded in the JSON must have its own line in the table, with the same
  // operands and both results written alike.
  for (const JsonValue& d : json.at("check.first_differences")->items) {
    const std::string line = "  " + d.at("operation")->text + " " + d.at("operands")->text + ": unit " +
                             d.at("unit")->text + ", exact " + d.at("exact")->text + "\n";
    EXPECT_NE(table.find(line), std::string::npos) << line;
  }
}

// The parameter is the x87 control word that the unit is measured with.
class MeasureReport : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(MeasureReport, TableFiguresAgreeWithTheJson) {
  Options options;
  options.runs = 5;
  // Measured once, with both forms made from the same report: times change from run to run, so
  // figures from two measurements could not be compared digit for digit.
  const measure::Report report = measure::measureAndCheck(options, {GetParam()});
  const std::string table = measure::tableOf(report);
  const JsonValue json = readJson(measure::jsonOf(report));
  expectTimingRowsAgree(table, json);
  expectCheckRowsAgree(table, json);
  // The code written in the JSON must be the one the report itself gives, for the exact report as
  // well as for the differing one.
  EXPECT_EQ(number(json, "exit_code"), report.exitCode());
}

// The engine's control word, whose report is exact, and the 53-bit one, whose report differs.
INSTANTIATE_TEST_SUITE_P(ControlWords, MeasureReport, ::testing::Values(engineControlWord, std::uint16_t{0x1232}));

#endif

}  // namespace
}  // namespace calcmeter
