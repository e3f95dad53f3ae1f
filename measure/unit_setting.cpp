/*
 * Resets the x87 unit, loading the control word last because initialising overwrites it; without
 * x87 support, does nothing.
 */
#include "measure/unit_setting.hpp"

#include "float/x87_instructions.hpp"

namespace calcmeter::measure {

void resetUnit(const UnitSetting& unit) {
#ifdef CALCMETER_HAS_X87
  x87::initialise();
  x87::loadControlWord(unit.controlWord);
#else
  (void)unit;
#endif
}

}  // namespace calcmeter::measure
