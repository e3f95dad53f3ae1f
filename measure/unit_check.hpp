#pragma once
// The check of the x87 unit against the emulation, which computes every exact operation as the
// rules fix it and FYL2X and F2XM1 correctly rounded:
//   the run's values: the 796 values of a run the same text on both paths, and the unit's equal
//     to the kernel's reference values for K = 2, 3, 100 and 200;
//   exact operations: a seeded, generated set on both paths, bit for bit, errors included;
//   rounding: in how many of a sample of FYL2X and F2XM1 arguments the unit's result is the
//     correctly rounded one. A real unit is not correctly rounded in all of them, so this is a
//     figure beside the verdict, not part of it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "float/path_cases.hpp"
#include "measure/difference_kind.hpp"
#include "measure/progress.hpp"
#include "measure/unit_setting.hpp"

namespace calcmeter::measure {

inline constexpr int casesPerExactOperation = 8000;
inline constexpr int roundingSample = 100000;
inline constexpr std::size_t differencesShown = 5;
inline constexpr std::size_t differencesShownPerKind = 3;

// A case where the unit and the exact result differ.
struct Difference {
  std::string operation;  // "add", or "run value Test 3" for a value of the run
  std::string operands;   // as 20 hex digits each (single and double bits for the loads), or "(K = 7)"
  std::string unit;       // the unit's result: hex digits, text, "lt"/"eq"/"gt", or "error N"
  std::string exact;
};

// The differences of one kind: how many, in which operations (or "run values", "reference
// values", "benchmark run"), and the first few.
struct KindTally {
  struct Group {
    std::string name;
    std::int64_t differ = 0;
  };
  std::int64_t differ = 0;
  std::vector<Group> byOperation;  // in the order first found
  std::vector<Difference> first;
};

struct Tally {
  std::int64_t cases = 0;
  std::int64_t differ = 0;
};

struct OperationTally {
  PathOperation operation;
  Tally tally;
};

struct CheckResult {
  bool performed = false;
  std::string skipReason;  // when not performed
  Tally runValues;         // both paths alike
  Tally referenceValues;   // the unit against the kernel's reference values
  std::vector<OperationTally> exactOperations;
  Tally yLog2XRounding;    // differ: not correctly rounded
  Tally twoToXMinus1Rounding;
  std::vector<Difference> firstDifferences;  // the first few, in the order found
  std::array<KindTally, differenceKindCount> kinds;
  // Of the reduced-precision differences, how many rounding to 53 and to 24 bits gives.
  std::int64_t roundedAt53Bits = 0;
  std::int64_t roundedAt24Bits = 0;
  // The cases where a trapped exception was due; differ: the unit raised none.
  Tally trapsDue;

  const KindTally& kind(DifferenceKind k) const { return kinds[static_cast<std::size_t>(k)]; }

  Tally exactTotal() const;
  // Every case the verdict rests on: the run's values and the exact operations.
  Tally verdictTotal() const;
};

// The paths must be prepared. Skipped (with its reason) when unitPresent is false.
CheckResult checkUnit(std::uint64_t seed, bool unitPresent, const UnitSetting& unit, Progress& progress);

}  // namespace calcmeter::measure
