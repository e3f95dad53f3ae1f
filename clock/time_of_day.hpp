#pragma once
// The operating system's time of day and date, as the program reads them: hours, minutes,
// seconds and hundredths, and year, month, day, each taken in one request.
#include <ctime>

namespace calcmeter {

struct TimeOfDay {
  int hour = 0;        // 0 to 23
  int minute = 0;      // 0 to 59
  int second = 0;      // 0 to 59 (60 in a leap second, should the system report one)
  int hundredths = 0;  // 0 to 99
};

struct CalendarDate {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

struct ClockReading {
  TimeOfDay time;
  CalendarDate date;
};

// The local time of a moment of the real-time clock, with true hundredths from its nanoseconds.
ClockReading clockReadingAt(const timespec& realTime);

// Where the time of day comes from. Tests set their own; nullptr puts back the system's
// clock (CLOCK_REALTIME, in the local time zone).
using ClockSource = ClockReading (*)();
void setClockSource(ClockSource source);

// One reading from the current source.
ClockReading readClock();

}  // namespace calcmeter
