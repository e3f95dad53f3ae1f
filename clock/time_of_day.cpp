/*
 * Splits a real-time clock value into local date and time fields, and reads the clock through an
 * atomic function pointer that can be replaced.
 */
#include "clock/time_of_day.hpp"

#include <atomic>

namespace calcmeter {
namespace {

ClockReading readSystemClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return clockReadingAt(now);
}

std::atomic<ClockSource> source{readSystemClock};

}  // namespace

ClockReading clockReadingAt(const timespec& realTime) {
  tm local{};
  const time_t seconds = realTime.tv_sec;
  localtime_r(&seconds, &local);
  ClockReading reading;
  // Truncates, never rounds: 987,654,321 ns gives 98 hundredths, so 100 cannot occur.
  reading.time = {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(realTime.tv_nsec / 10'000'000)};
  // tm counts years from 1900 and months from 0.
  reading.date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  return reading;
}

void setClockSource(ClockSource replacement) { source.store(replacement ? replacement : readSystemClock); }

ClockReading readClock() { return source.load()(); }

}  // namespace calcmeter
