/*
 * Turns the tallies of a finished check into one English sentence about the unit. A check whose
 * verdict total shows no difference gets a fixed sentence at once. Otherwise each kind of
 * difference with a count above zero adds a phrase, the phrases are joined into the main clause,
 * and differences among the run's and reference values follow in a clause of their own. The code
 * only reads the check result and keeps no state between calls.
 */
#include "measure/diagnosis.hpp"

#include <vector>

namespace calcmeter::measure {
namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Three parts give "a, b and c", two give "a and b"; a single part stands alone.
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

std::string precisionFinding(const CheckResult& c) {
  switch (reducedPrecisionBits(c)) {
    case 53: return "rounds to 53 bits (double precision)";
    case 24: return "rounds to 24 bits (single precision)";
    default: break;
  }
  // Neither explains every case: the one that explains more, and how many.
  const bool wider = c.roundedAt53Bits >= c.roundedAt24Bits;
  // If 53 bits explain 7 of 10 cases and 24 bits explain 4, this reads "mostly 53 (double
  // precision: 7 of 10 such cases)". A tie goes to 53.
  return std::string("computes with fewer than 64 bits, mostly ") + (wider ? "53 (double" : "24 (single") + " precision: " +
         std::to_string(wider ? c.roundedAt53Bits : c.roundedAt24Bits) + " of " +
         std::to_string(c.kind(DifferenceKind::reducedPrecision).differ) + " such cases)";
}

std::string exceptionFinding(const CheckResult& c) {
  const Tally& due = c.trapsDue;
  if (due.differ == due.cases) return "raises no trapped exceptions";
  return "misses " + std::to_string(due.differ) + " of the " + std::to_string(due.cases) + " trapped exceptions due";
}

// The differences of a kind in one group ("run values").
std::int64_t inGroup(const KindTally& k, std::string_view group) {
  for (const KindTally::Group& g : k.byOperation) {
    if (g.name == group) return g.differ;
  }
  // A group that is not in the tally counts as no differences.
  return 0;
}

std::string count(std::int64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

int reducedPrecisionBits(const CheckResult& c) {
  const std::int64_t cases = c.kind(DifferenceKind::reducedPrecision).differ;
  // Without this test, zero cases would equal a zero count below and be reported as 53 bits.
  if (cases == 0) return 0;
  if (c.roundedAt53Bits == cases) return 53;
  return c.roundedAt24Bits == cases ? 24 : 0;
}

std::string diagnosisOf(const CheckResult& c) {
  if (c.verdictTotal().differ == 0) return "the unit computes exactly as the emulation";
  std::vector<std::string> findings;
  const auto differ = [&](DifferenceKind k) { return c.kind(k).differ; };
  if (differ(DifferenceKind::reducedPrecision) != 0) findings.push_back(precisionFinding(c));
  if (differ(DifferenceKind::missedException) != 0) findings.push_back(exceptionFinding(c));
  if (const auto n = differ(DifferenceKind::unexpectedException); n != 0) {
    findings.push_back("raises " + count(n, "trapped exception", "trapped exceptions") +
                       " where none or another was due");
  }
  if (const auto n = differ(DifferenceKind::specialValue); n != 0) {
    findings.push_back("treats special values otherwise (" + count(n, "case", "cases") +
                       ": NaNs, signed zeros, infinities, denormals)");
  }
  // The run's values show the operations' faults: said apart, after them.
  const KindTally& other = c.kind(DifferenceKind::otherValue);
  // The names must match the tally's group names exactly; otherwise these differences would be
  // counted among the other wrong values below.
  const std::int64_t runShown = inGroup(other, "run values");
  const std::int64_t referenceShown = inGroup(other, "reference values");
  // With 10 differences, 3 in the run and 2 in the reference values, 5 are left to report here.
  if (const auto n = other.differ - runShown - referenceShown; n != 0) {
    findings.push_back("gives " + count(n, "other wrong value", "other wrong values"));
  }
  std::string line = "the unit " + (findings.empty() ? std::string("computes the operations exactly") : joined(findings));
  // Tests the whole otherValue count, so a wrong run or reference value also withholds "its values
  // are exact".
  const bool valuesRight = differ(DifferenceKind::reducedPrecision) == 0 && differ(DifferenceKind::specialValue) == 0 &&
                           differ(DifferenceKind::otherValue) == 0;
  if (valuesRight) line += "; its values are exact";
  std::vector<std::string> shown;
  if (runShown != 0) shown.push_back(std::to_string(runShown) + " of the run's " + std::to_string(c.runValues.cases) + " values");
  if (referenceShown != 0) {
    shown.push_back(std::to_string(referenceShown) + " of the " + std::to_string(c.referenceValues.cases) + " reference values");
  }
  if (!shown.empty()) line += "; " + joined(shown) + " differ";
  return line;
}

}  // namespace calcmeter::measure
