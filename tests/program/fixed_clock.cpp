// Linked into a test build of the program: the time of day starts at CALCMETER_TEST_CLOCK
// ("HH:MM:SS.hh") and runs on from there, CALCMETER_TEST_CLOCK_RATE times as fast as real time
// (so that a run of a millisecond measures a measurable time), or stands still with
// CALCMETER_TEST_CLOCK_FROZEN set. The date is 12-23-2026.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "clock/time_of_day.hpp"

namespace calcmeter {
namespace {

long startHundredths = 0;
timespec started{};
bool frozen = false;
long rate = 1;

ClockReading testClock() {
  long now = startHundredths;
  if (!frozen) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const long elapsedMicroseconds = (t.tv_sec - started.tv_sec) * 1'000'000 + (t.tv_nsec - started.tv_nsec) / 1000;
    now += elapsedMicroseconds * rate / 10'000;
  }
  now %= 24L * 3600 * 100;
  ClockReading reading;
  reading.time = {static_cast<int>(now / 360000), static_cast<int>(now / 6000 % 60), static_cast<int>(now / 100 % 60),
                  static_cast<int>(now % 100)};
  reading.date = {2026, 12, 23};
  return reading;
}

__attribute__((constructor)) void installTestClock() {
  const char* start = std::getenv("CALCMETER_TEST_CLOCK");
  if (start == nullptr) return;
  int h = 0, m = 0, s = 0, hs = 0;
  std::sscanf(start, "%d:%d:%d.%d", &h, &m, &s, &hs);
  startHundredths = ((h * 60L + m) * 60 + s) * 100 + hs;
  frozen = std::getenv("CALCMETER_TEST_CLOCK_FROZEN") != nullptr;
  if (const char* r = std::getenv("CALCMETER_TEST_CLOCK_RATE")) rate = std::max(1L, std::atol(r));
  clock_gettime(CLOCK_MONOTONIC, &started);
  setClockSource(testClock);
}

}  // namespace
}  // namespace calcmeter
