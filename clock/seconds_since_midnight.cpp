/*
 * Reads the clock and converts its time of day on the chosen engine path.
 */
#include "clock/seconds_since_midnight.hpp"

#include "clock/engine_arithmetic.hpp"
#include "clock/time_of_day.hpp"

namespace calcmeter {

float secondsSinceMidnight() { return secondsSinceMidnightInEngine(readClock().time); }

}  // namespace calcmeter
