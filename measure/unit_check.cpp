/*
 * Does the same work on the x87 unit and on the emulation and counts where the results part.
 * checkUnit first compares the formatted values of a whole benchmark run, then single operations
 * on generated operands, and last the rounding of two functions. The first two stages report
 * through a Recorder, which fills the tallies, the kinds and the list of first differences in one
 * shared CheckResult. Their order matters: the run's values may take only the first places of that
 * list, and the operations fill the rest. Without a unit the result holds just the reason for
 * skipping.
 */
#include "measure/unit_check.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "bench/kernel_chains.hpp"
#include "float/comparison.hpp"
#include "float/path_outcome.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "measure/workload.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter::measure {

// The check compares the unit with the emulation: only where the build has the unit's path.
#ifdef CALCMETER_HAS_X87
namespace {

using RunTexts = std::array<NumberText, runValueCount>;

// Steps lie one after another: with firstK 2 and four values a step, value 1 of K = 3 is at (3 -
// 2) * 4 + 1 = 5.
int textIndex(std::int16_t k, int value) { return (k - firstK) * valuesPerStep + value; }

struct TextSink {
  // Points to the caller's array, which must outlive the sink.
  RunTexts* texts;
  void counter(std::int16_t) {}
  void value(std::int16_t k, int index, double v) { (*texts)[static_cast<std::size_t>(textIndex(k, index))] = numberItem(v); }
};

// The run's values on one path, or the run-time error that stopped it.
template <class Path, class Reset>
int collectRun(RunTexts& texts, Reset reset) {
  // After an error the texts from the stopping point on are left from before, so the caller must
  // not compare them when the result is not 0.
  TextSink sink{&texts};
  const auto caught = catchRunTimeErrors([&] { runWorkload<Path>(sink); });
  if (!caught) return 0;
  // The path is reset before anything else runs on it, so the stopped run's state does not reach
  // the next one.
  reset();
  return caught->code & 0xFF;
}

// A differing case as shown, with its kind.
struct Found {
  Difference difference;
  Classification classification;
};

// Counts cases in their tallies and each difference in its kind, and keeps the first differing
// ones, up to a number of them in the list, so that the run's values leave room in it for the
// operations that explain them.
class Recorder {
 public:
  // The limit is on the length of the shared list, not on what this recorder adds: a later
  // recorder with a higher limit continues where the earlier one stopped.
  Recorder(CheckResult& result, std::size_t listUpTo) : result_(result), listUpTo_(listUpTo) {}

  // describe is called only for a differing case, so no texts are built for the many that may
  // agree. Past the list's limit a difference still counts in its tally and kind.
  void count(Tally& tally, bool same, std::string_view group, const auto& describe) {
    ++tally.cases;
    if (same) return;
    ++tally.differ;
    const Found found = describe();
    if (result_.firstDifferences.size() < listUpTo_) result_.firstDifferences.push_back(found.difference);
    countKind(group, found);
  }

  // A case where a trapped exception was due: whether the unit raised one.
  void countDue(int exactError, int unitError) {
    // The emulation decides whether an exception was due. An error raised by the unit alone is not
    // counted here, but as a difference in count.
    if (exactError == 0) return;
    ++result_.trapsDue.cases;
    // It is enough that the unit raised some error; whether it was the same one is for the
    // comparison of the outcomes.
    if (unitError == 0) ++result_.trapsDue.differ;
  }

 private:
  void countKind(std::string_view group, const Found& found) {
    const Classification& c = found.classification;
    // The kind's enum value is its index, so kinds needs an entry for each value.
    KindTally& kind = result_.kinds[static_cast<std::size_t>(c.kind)];
    ++kind.differ;
    if (kind.first.size() < differencesShownPerKind) kind.first.push_back(found.difference);
    auto entry = std::find_if(kind.byOperation.begin(), kind.byOperation.end(),
                              [&](const KindTally::Group& g) { return g.name == group; });
    // Insertion may move the vector's storage, so the iterator it returns replaces the old one.
    // The new group starts at 0 and is raised to 1 below.
    if (entry == kind.byOperation.end()) entry = kind.byOperation.insert(entry, {std::string(group), 0});
    ++entry->differ;
    if (c.kind != DifferenceKind::reducedPrecision) return;
    // The two widths are counted apart, so a result that fits both raises both counters.
    result_.roundedAt53Bits += c.at53Bits ? 1 : 0;
    result_.roundedAt24Bits += c.at24Bits ? 1 : 0;
  }

  CheckResult& result_;
  std::size_t listUpTo_;
};

constexpr std::size_t runValuesShown = 2;

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(text);
  out += '"';
  return out;
}

// Runs the whole workload on each path and compares the texts, then the unit's texts with the
// stored references. The static arrays are shared between calls, so two calls must not overlap.
void checkRunValues(CheckResult& result, const UnitSetting& unit) {
  // The two runs' texts (about 60 KB), off the stack.
  static RunTexts unitTexts, exactTexts;
  const int unitError = collectRun<X87Path>(unitTexts, [&] { resetUnit(unit); });
  const int exactError = collectRun<SoftPath>(exactTexts, [] { softReset(); });
  Recorder recorder(result, runValuesShown);
  if (unitError != 0 || exactError != 0) {
    // A run that stopped: one differing case for the whole run, unless both stopped alike.
    recorder.countDue(exactError, unitError);
    // Both runs stopping with the same error count as one agreeing case. Either way the function
    // returns without any reference cases, as the texts are incomplete.
    recorder.count(result.runValues, unitError == exactError, "benchmark run", [&] {
      return Found{{"benchmark run", "(K = 2 to 200)", unitError ? "error " + std::to_string(unitError) : "no error",
                    exactError ? "error " + std::to_string(exactError) : "no error"},
                   {classifyErrors(unitError, exactError)}};
    });
    return;
  }
  for (std::int16_t k = firstK; k <= lastK; ++k) {
    for (int v = 0; v < valuesPerStep; ++v) {
      const auto i = static_cast<std::size_t>(textIndex(k, v));
      recorder.count(result.runValues, unitTexts[i].view() == exactTexts[i].view(), "run values", [&] {
        return Found{{std::string("run value ") + valueNames[v], "(K = " + std::to_string(k) + ")",
                      quoted(unitTexts[i].view()), quoted(exactTexts[i].view())},
                     {DifferenceKind::otherValue}};
      });
    }
  }
  // Only the unit's texts are held against the references. One wrong value at such a K can
  // therefore count twice, here and among the run values.
  for (const KernelReference& reference : kernelReferences) {
    // This order must match the index the workload passes with each value and the order of
    // valueNames.
    const char* expected[valuesPerStep] = {reference.x, reference.test2, reference.y, reference.test4};
    for (int v = 0; v < valuesPerStep; ++v) {
      const auto i = static_cast<std::size_t>(textIndex(reference.k, v));
      recorder.count(result.referenceValues, unitTexts[i].view() == expected[v], "reference values", [&] {
        return Found{{std::string("reference value ") + valueNames[v], "(K = " + std::to_string(reference.k) + ")",
                      quoted(unitTexts[i].view()), quoted(expected[v])},
                     {DifferenceKind::otherValue}};
      });
    }
  }
}

std::string describeOperands(PathOperation op, Extended a, Extended b) {
  // For the two loads the significand holds the operand's raw bits, shown as 8 hex digits for 32
  // bits or 16 for 64.
  if (op == PathOperation::loadSingle) return hexDigits(a.significand, 8);
  if (op == PathOperation::loadDouble) return hexDigits(a.significand, 16);
  return operandCount(op) == 1 ? toHex(a) : toHex(a) + " " + toHex(b);
}

std::string describeOutcome(PathOperation op, const Outcome& outcome) {
  // An error comes first, because the outcome then has no result worth showing.
  if (outcome.error != 0) return "error " + std::to_string(outcome.error);
  switch (op) {
    case PathOperation::storeSingle: return hexDigits(outcome.bits, 8);
    case PathOperation::storeDouble: return hexDigits(outcome.bits, 16);
    // The low 16 bits are read as a signed integer: 0xFFFF shows as -1.
    case PathOperation::roundToInteger: return std::to_string(static_cast<std::int16_t>(outcome.bits));
    case PathOperation::compare: {
      // Indexed by the comparison's result, which must be 0, 1 or 2.
      static constexpr const char* names[] = {"lt", "eq", "gt"};
      return names[outcome.bits];
    }
    default: return toHex(outcome.value);
  }
}

// One case on both paths, counted in the tally.
void compareCase(Recorder& recorder, Tally& tally, PathOperation op, Extended a, Extended b, const UnitSetting& unit) {
  const Outcome onUnit = runOperation<X87Path>(op, a, b, [&] { resetUnit(unit); });
  const Outcome exact = runOperation<SoftPath>(op, a, b, [] { softReset(); });
  // Called for agreeing cases too, so that trapsDue covers every case where the emulation raised
  // an error.
  recorder.countDue(exact.error, onUnit.error);
  recorder.count(tally, onUnit == exact, operationName(op), [&] {
    return Found{{std::string(operationName(op)), describeOperands(op, a, b), describeOutcome(op, onUnit),
                  describeOutcome(op, exact)},
                 classifyOutcomes(op, a, b, onUnit, exact)};
  });
}

void checkExactOperations(CheckResult& result, std::uint64_t seed, const UnitSetting& unit, Progress& progress) {
  Recorder recorder(result, differencesShown);
  OperandSource source(seed);
  // All entries are made before the loop, which holds references into the vector and must not see
  // it grow.
  for (PathOperation op : exactOperations) result.exactOperations.push_back({op, {}});
  // The operations take turns, so that the first differences found name several of them.
  for (int i = 0; i < casesPerExactOperation; ++i) {
    for (OperationTally& entry : result.exactOperations) {
      // Both paths get this same pair, so a difference can only come from the arithmetic.
      const auto [a, b] = operandsFor(entry.operation, source);
      compareCase(recorder, entry.tally, entry.operation, a, b, unit);
    }
    if (i % 256 == 0) {
      progress.show("checking exact operations: " + std::to_string(i * 100 / casesPerExactOperation) + "%");
    }
  }
}

// FYL2X and F2XM1: the unit against the correctly rounded emulation. Not differences of the
// verdict, so none is kept for showing.
void checkRounding(CheckResult& result, std::uint64_t seed, const UnitSetting& unit, Progress& progress) {
  // A fresh source from the same seed keeps these operands independent of how many the exact
  // operations drew.
  OperandSource source(seed);
  const auto tally = [&](Tally& t, PathOperation op, Extended a, Extended b) {
    ++t.cases;
    const Outcome onUnit = runOperation<X87Path>(op, a, b, [&] { resetUnit(unit); });
    const Outcome exact = runOperation<SoftPath>(op, a, b, [] { softReset(); });
    if (!(onUnit == exact)) ++t.differ;
  };
  for (int i = 0; i < roundingSample; ++i) {
    const StepArguments arguments = yLog2XArguments(source);
    // y is the first operand and x the second; swapped, another function value would be computed.
    tally(result.yLog2XRounding, PathOperation::yLog2X, arguments.y, arguments.x);
    tally(result.twoToXMinus1Rounding, PathOperation::twoToXMinus1, twoToXMinus1Argument(source), {});
    if (i % 4096 == 0) progress.show("checking FYL2X and F2XM1: " + std::to_string(i * 100 / roundingSample) + "%");
  }
}

}  // namespace
#endif

Tally CheckResult::exactTotal() const {
  Tally total;
  for (const OperationTally& entry : exactOperations) {
    total.cases += entry.tally.cases;
    total.differ += entry.tally.differ;
  }
  return total;
}

// Leaves out the rounding tallies and trapsDue, so neither can change the verdict or the exit
// code.
Tally CheckResult::verdictTotal() const {
  const Tally exact = exactTotal();
  return {runValues.cases + referenceValues.cases + exact.cases, runValues.differ + referenceValues.differ + exact.differ};
}

CheckResult checkUnit(std::uint64_t seed, bool unitPresent, const UnitSetting& unit, Progress& progress) {
  CheckResult result;
#ifdef CALCMETER_HAS_X87
  if (unitPresent) {
    // Set before the stages run; the reports read the tallies only when it is true.
    result.performed = true;
    checkRunValues(result, unit);
    checkExactOperations(result, seed, unit, progress);
    checkRounding(result, seed, unit, progress);
    return result;
  }
  result.skipReason = "this processor has no x87 unit";
#else
  (void)seed, (void)unitPresent, (void)unit, (void)progress;
  result.skipReason = "this build has no x87 path (the processor is not an x86)";
#endif
  return result;
}

}  // namespace calcmeter::measure
