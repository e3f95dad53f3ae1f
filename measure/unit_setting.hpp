#pragma once
// How calcmeter-measure sets up the x87 unit for its runs and checks. The program always uses
// the engine's control word; the test builds of the program (tests/measure) set the precision
// control to 53 bits, or mask the exceptions, as emulations of the unit behave, to see that the
// check finds them and tells them apart. Nothing outside the executable's own main can change it.
#include <cstdint>

#include "float/engine.hpp"

namespace calcmeter::measure {

struct UnitSetting {
  std::uint16_t controlWord = engineControlWord;
};

// The unit in its start state with the setting's control word: after preparing the path, and
// after each run-time error, which leaves the unit's exception pending.
void resetUnit(const UnitSetting& unit);

}  // namespace calcmeter::measure
