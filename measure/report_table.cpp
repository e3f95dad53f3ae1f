// The report as an aligned table for people.
#include <string>

#include "measure/diagnosis.hpp"
#include "measure/report.hpp"
#include "measure/workload.hpp"
#include "runtime/version.hpp"

namespace calcmeter::measure {
namespace {

constexpr std::size_t labelWidth = 28;
constexpr std::size_t columnWidth = 28;

// A text already as wide as asked for comes back whole; nothing is cut.
std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Figures are padded on the left so that their last characters line up down the column.
std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// A row of the timing table: the label and the unit's and the emulation's figure.
std::string row(const std::string& label, const std::string& unit, const std::string& emulation) {
  return padRight(label, labelWidth) + padLeft(unit, columnWidth) + padLeft(emulation, columnWidth) + "\n";
}

// 46780 ns gives "46.78 us".
std::string microseconds(std::int64_t ns) { return fixed(static_cast<double>(ns) / 1000.0, 2) + " us"; }

std::string timingTable(const Report& r) {
  const Timings& t = r.timings;
  const bool u = t.unitTimed;
  // The argument is built before the flag is looked at, so for a unit that was not timed it is
  // made from the zeros the structs start with, and the dash then takes its place.
  const auto unitFigure = [&](const std::string& figure) { return u ? figure : std::string("-"); };
  const auto ratio = [](std::optional<double> value) { return value ? fixed(*value, 2) : std::string("-"); };
  std::string out = row("", "x87 unit", "emulation");
  out += row("runs timed", unitFigure(std::to_string(t.unit.run.runs)), std::to_string(t.emulation.run.runs));
  out += row("time per run, median", unitFigure(microseconds(t.unit.run.medianNs)), microseconds(t.emulation.run.medianNs));
  out += row("time per run, minimum", unitFigure(microseconds(t.unit.run.minimumNs)),
             microseconds(t.emulation.run.minimumNs));
  out += row("spread (quartile to quartile)", unitFigure(microseconds(t.unit.run.spreadNs)),
             microseconds(t.emulation.run.spreadNs));
  out += row("speed factor (XT = 40.75 s)", unitFigure(fixed(r.unitRating.speedFactor, 2)),
             fixed(r.emulationRating.speedFactor, 2));
  out += row("rating scale", unitFigure(r.unitRating.place), r.emulationRating.place);
  // The ratio belongs to both paths; it stands in the emulation's column and the unit's stays
  // blank.
  out += row("emulation / unit", "", ratio(r.emulationOverUnit()));
  out += "\n";
  out += row("computation alone, runs", unitFigure(std::to_string(t.unit.computation.runs)),
             std::to_string(t.emulation.computation.runs));
  out += row("computation alone, median", unitFigure(microseconds(t.unit.computation.medianNs)),
             microseconds(t.emulation.computation.medianNs));
  out += row("computation alone, minimum", unitFigure(microseconds(t.unit.computation.minimumNs)),
             microseconds(t.emulation.computation.minimumNs));
  out += row("computation alone, spread", unitFigure(microseconds(t.unit.computation.spreadNs)),
             microseconds(t.emulation.computation.spreadNs));
  out += row("computation, emulation / unit", "", ratio(r.computationEmulationOverUnit()));
  return out;
}

// Counts the cases that agree, not those that differ: 500 cases with 3 differing read "497 of
// 500".
std::string tallyText(const Tally& t) { return std::to_string(t.cases - t.differ) + " of " + std::to_string(t.cases); }

// With the two leading spaces, the figure starts at column 43 unless the label is longer than 40
// characters, which pushes it to the right.
std::string checkLine(const std::string& label, const std::string& figure) {
  return "  " + padRight(label, 40) + figure + "\n";
}

std::string roundingFigure(const Tally& t) {
  // With no cases the share is 0 rather than the result of dividing by zero. 970 of 1000 gives
  // "970 of 1000 (97.00 %)".
  const double share = t.cases ? 100.0 * static_cast<double>(t.cases - t.differ) / static_cast<double>(t.cases) : 0;
  return tallyText(t) + " (" + fixed(share, 2) + " %)";
}

// The indent tells the two lists apart: two spaces for the first differences overall, four for
// those under a kind.
std::string differenceLine(const char* indent, const Difference& d) {
  return indent + d.operation + " " + d.operands + ": unit " + d.unit + ", exact " + d.exact + "\n";
}

std::string checkTable(const Report& r) {
  const CheckResult& c = r.check;
  // A skipped check has only its reason to show; its tallies are all zero and would read as if
  // nothing had been compared.
  if (!c.performed) return "check of the x87 unit skipped: " + c.skipReason + "\n";
  std::string out = "check of the x87 unit against the emulation (seed " + std::to_string(r.seed) + ")\n";
  out += checkLine("run values alike on both paths", tallyText(c.runValues));
  out += checkLine("reference values, K = 2, 3, 100, 200", tallyText(c.referenceValues));
  out += checkLine("exact operations alike", tallyText(c.exactTotal()));
  // Gathers only the operations with differences, such as "name 3, name 1", and the line is left
  // out altogether when there are none.
  std::string differing;
  for (const OperationTally& entry : c.exactOperations) {
    if (entry.tally.differ == 0) continue;
    differing += (differing.empty() ? "" : ", ") + std::string(operationName(entry.operation)) + " " +
                 std::to_string(entry.tally.differ);
  }
  if (!differing.empty()) out += checkLine("  differing, by operation", differing);
  out += checkLine("FYL2X correctly rounded (not verdict)", roundingFigure(c.yLog2XRounding));
  out += checkLine("F2XM1 correctly rounded (not verdict)", roundingFigure(c.twoToXMinus1Rounding));
  out += "\n";
  const Tally total = c.verdictTotal();
  // When nothing differs the text ends here, with no list, kinds or diagnosis. The two rounding
  // lines above have no part in this total, so they may show differences beside an exact verdict.
  if (total.differ == 0) return out + "verdict: exact in all " + std::to_string(total.cases) + " cases\n";
  // The number after "the first" is the length of the kept list, which is capped while the check
  // runs and can be far below the count of differences.
  out += "verdict: different in " + std::to_string(total.differ) + " of " + std::to_string(total.cases) +
         " cases; the first " + std::to_string(c.firstDifferences.size()) + ":\n";
  for (const Difference& d : c.firstDifferences) out += differenceLine("  ", d);
  out += "by kind:\n";
  for (const DifferenceKind kind : differenceKinds) {
    const KindTally& k = c.kind(kind);
    if (k.differ == 0) continue;
    std::string groups;
    for (const KindTally::Group& g : k.byOperation) {
      groups += (groups.empty() ? "" : ", ") + g.name + " " + std::to_string(g.differ);
    }
    // The kind's own count follows its label, and the groups that make it up fill the figure's
    // place.
    out += checkLine(std::string(kindLabel(kind)) + " " + std::to_string(k.differ), groups);
    // These come from the kind's own short list, so a difference may appear both here and in the
    // list above.
    for (const Difference& d : k.first) out += differenceLine("    ", d);
  }
  return out + diagnosisOf(c) + "\n";
}

}  // namespace

// The heading states what one run consists of, since the times below are per run; the timing comes
// first, then the check.
std::string tableOf(const Report& r) {
  std::string out = "calcmeter-measure " + std::string(productVersion) + ": the benchmark's workload, " + std::to_string(stepCount) +
                    " steps with their " + std::to_string(runValueCount) + " values formatted, per run\n\n";
  out += timingTable(r);
  out += "\n";
  out += checkTable(r);
  return out;
}

}  // namespace calcmeter::measure
