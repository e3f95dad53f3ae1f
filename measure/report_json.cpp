// The report as JSON for scripts; the keys are listed in the manual page.
#include <string>

#include "measure/diagnosis.hpp"
#include "measure/report.hpp"
#include "measure/workload.hpp"
#include "runtime/version.hpp"

namespace calcmeter::measure {
namespace {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Without the cast to unsigned char, bytes from 0x80 up would be negative where char is
      // signed and would land here too.
      out += "\\u00" + hexDigits(static_cast<unsigned char>(c), 2);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// An object's members, written one per line at an indentation.
class Members {
 public:
  // The depth is that of the object's closing brace, two spaces a level, and the members stand two
  // further in: at depth 1 the brace has 2 spaces and a member 4.
  explicit Members(int depth) : indent_(static_cast<std::size_t>(2 * depth), ' ') {}
  // The value goes in as it stands, so it must already be JSON: strings pass through jsonString
  // first, and a nested object is built one depth further in. Keys are not checked for duplicates.
  Members& add(std::string_view key, const std::string& value) {
    text_ += (text_.empty() ? "" : ",\n") + indent_ + "  " + jsonString(key) + ": " + value;
    return *this;
  }
  Members& add(std::string_view key, std::int64_t value) { return add(key, std::to_string(value)); }
  // The opening brace has no indentation because a nested object starts on its key's line.
  std::string object() const { return "{\n" + text_ + "\n" + indent_ + "}"; }

 private:
  std::string indent_;
  std::string text_;
};

std::string tallyObject(const Tally& t, int depth) {
  return Members(depth).add("cases", t.cases).add("differ", t.differ).object();
}

Members& addStatistics(Members& m, const RunStatistics& s) {
  return m.add("runs", s.runs).add("median_ns", s.medianNs).add("minimum_ns", s.minimumNs).add("spread_ns", s.spreadNs);
}

std::string pathObject(bool timed, const PathTimings& t, const Rating& rating, int depth) {
  Members m(depth);
  m.add("timed", timed ? "true" : "false");
  // A path that was not timed has only zeros for figures, so its object ends after "timed".
  if (!timed) return m.object();
  addStatistics(m, t.run);
  m.add("speed_factor", fixed(rating.speedFactor, 2));
  // Base 0 marks a factor beyond the graph and is written as null, so that a script does not take
  // it for a band.
  m.add("band_base", rating.bandBase != 0 ? std::to_string(rating.bandBase) : "null");
  m.add("rating", jsonString(rating.place));
  Members computation(depth + 1);
  return m.add("computation", addStatistics(computation, t.computation).object()).object();
}

// Here differ counts the results that were not correctly rounded: 1000 cases with 30 differing
// give 970.
std::string roundingObject(const Tally& t, int depth) {
  return Members(depth).add("cases", t.cases).add("correctly_rounded", t.cases - t.differ).object();
}

// The differences as an array of objects, one per line, the array's members at depth + 1.
std::string differenceList(const std::vector<Difference>& list, int depth) {
  std::string differences;
  const std::string inner(static_cast<std::size_t>(2 * depth + 4), ' ');
  for (const Difference& d : list) {
    differences += (differences.empty() ? "\n" : ",\n") + inner +
                   "{\"operation\": " + jsonString(d.operation) + ", \"operands\": " + jsonString(d.operands) +
                   ", \"unit\": " + jsonString(d.unit) + ", \"exact\": " + jsonString(d.exact) + "}";
  }
  // An empty list stays "[]" on one line. Otherwise the closing bracket gets its own line: at
  // depth 1 the objects have 6 spaces and the bracket 4.
  std::string text = "[" + differences;
  if (!differences.empty()) {
    text += '\n';
    text.append(static_cast<std::size_t>(2 * depth + 2), ' ');
  }
  return text + ']';
}

std::string kindObject(const KindTally& k, int depth) {
  Members byOperation(depth + 1);
  for (const KindTally::Group& g : k.byOperation) byOperation.add(g.name, g.differ);
  return Members(depth)
      .add("differ", k.differ)
      .add("by_operation", byOperation.object())
      .add("first", differenceList(k.first, depth))
      .object();
}

std::string checkObject(const Report& r, int depth) {
  const CheckResult& c = r.check;
  Members m(depth);
  m.add("performed", c.performed ? "true" : "false");
  m.add("skip_reason", c.performed ? "null" : jsonString(c.skipReason));
  // A skipped check ends here, without tallies, so a script must look at "performed" or the
  // verdict before it reads them.
  if (!c.performed) return m.add("verdict", jsonString("skipped")).object();
  m.add("run_values", tallyObject(c.runValues, depth + 1));
  m.add("reference_values", tallyObject(c.referenceValues, depth + 1));
  const Tally exact = c.exactTotal();
  Members byOperation(depth + 2);
  for (const OperationTally& entry : c.exactOperations) {
    byOperation.add(operationName(entry.operation), tallyObject(entry.tally, depth + 3));
  }
  m.add("exact_operations", Members(depth + 1)
                                .add("cases", exact.cases)
                                .add("differ", exact.differ)
                                .add("by_operation", byOperation.object())
                                .object());
  m.add("rounding", Members(depth + 1)
                        .add("fyl2x", roundingObject(c.yLog2XRounding, depth + 2))
                        .add("f2xm1", roundingObject(c.twoToXMinus1Rounding, depth + 2))
                        .object());
  const Tally total = c.verdictTotal();
  m.add("cases", total.cases).add("differ", total.differ);
  m.add("verdict", jsonString(total.differ == 0 ? "exact" : "different"));
  m.add("diagnosis", jsonString(diagnosisOf(c)));
  m.add("first_differences", differenceList(c.firstDifferences, depth));
  // trapsDue.differ counts the cases where the unit raised nothing, so the remainder is what it
  // did raise.
  m.add("traps_due", Members(depth + 1).add("cases", c.trapsDue.cases).add("raised", c.trapsDue.cases - c.trapsDue.differ).object());
  const int bits = reducedPrecisionBits(c);
  m.add("reduced_precision_bits", bits != 0 ? std::to_string(bits) : "null");
  Members kinds(depth + 1);
  // A kind without differences still gets its key here, while the table leaves it out.
  for (const DifferenceKind kind : differenceKinds) kinds.add(kindKey(kind), kindObject(c.kind(kind), depth + 2));
  return m.add("kinds", kinds.object()).object();
}

}  // namespace

std::string jsonOf(const Report& r) {
  Members m(0);
  m.add("program", jsonString("calcmeter-measure")).add("version", jsonString(std::string(productVersion)));
  // The seed is passed as text because the integer overload is signed: a seed of 2^63 or more
  // would come out negative.
  m.add("seed", std::to_string(r.seed));
  m.add("steps", stepCount).add("values", runValueCount);
  m.add("reference_seconds", fixed(referenceSeconds, 2));
  m.add("unit", pathObject(r.timings.unitTimed, r.timings.unit, r.unitRating, 1));
  m.add("emulation", pathObject(true, r.timings.emulation, r.emulationRating, 1));
  // A missing ratio becomes null, so the key is present in either case.
  const auto ratio = [](std::optional<double> value) { return value ? fixed(*value, 4) : std::string("null"); };
  m.add("emulation_over_unit", ratio(r.emulationOverUnit()));
  m.add("computation_emulation_over_unit", ratio(r.computationEmulationOverUnit()));
  m.add("check", checkObject(r, 1));
  m.add("exit_code", r.exitCode());
  return m.object() + "\n";
}

}  // namespace calcmeter::measure
