#pragma once

namespace calcmeter {

// The benchmark's stopwatch: seconds since midnight with hundredths, as a single. Falls back to
// 0 when the day changes; late in the day the value is a multiple of 1/128 s.
float secondsSinceMidnight();

}  // namespace calcmeter
