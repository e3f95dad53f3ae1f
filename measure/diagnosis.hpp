#pragma once
// What the kinds of the check's differences say about the unit, in a user's words: the closing
// line of the report ("the unit raises no trapped exceptions; its values are exact").
#include <string>

#include "measure/unit_check.hpp"

namespace calcmeter::measure {

// 53 or 24 when rounding to that many bits gives every reduced-precision difference (53 when
// both do), 0 when neither does or there is none.
int reducedPrecisionBits(const CheckResult& check);

// The finding for a check with differences; for one without, that the unit is exact.
std::string diagnosisOf(const CheckResult& check);

}  // namespace calcmeter::measure
