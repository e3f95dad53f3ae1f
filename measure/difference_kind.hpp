#pragma once
// What kind of fault a case where the unit and the exact result differ shows: the same few
// kinds tell an emulator that computes at reduced precision from one that never traps.
#include <cstdint>
#include <string_view>

#include "float/extended.hpp"
#include "float/path_cases.hpp"
#include "float/path_outcome.hpp"

namespace calcmeter::measure {

enum class DifferenceKind : std::uint8_t {
  reducedPrecision,     // the exact result rounded to 53 or 24 significand bits
  missedException,      // a trapped exception was due and the unit raised none
  unexpectedException,  // the unit raised one where none was due, or another than was due
  specialValue,         // a NaN's sign or payload, a zero's sign, an infinity, a denormal
  otherValue,           // any other wrong value, and a run's value shown otherwise
};
inline constexpr DifferenceKind differenceKinds[] = {
    DifferenceKind::reducedPrecision, DifferenceKind::missedException, DifferenceKind::unexpectedException,
    DifferenceKind::specialValue, DifferenceKind::otherValue,
};
inline constexpr std::size_t differenceKindCount = std::size(differenceKinds);

// "reduced_precision": the JSON's key; "reduced precision": the table's words.
std::string_view kindKey(DifferenceKind kind);
std::string_view kindLabel(DifferenceKind kind);

struct Classification {
  DifferenceKind kind = DifferenceKind::otherValue;
  // For reducedPrecision: which precisions give the unit's result.
  bool at53Bits = false;
  bool at24Bits = false;
};

// Whether an error is due or raised decides first; then a value that a narrower precision
// explains; then a special value on either side.
Classification classifyOutcomes(PathOperation op, Extended a, Extended b, const Outcome& onUnit, const Outcome& exact);

// A difference of errors alone, for the run as a whole (error numbers, 0 for none).
DifferenceKind classifyErrors(int unitError, int exactError);

}  // namespace calcmeter::measure
