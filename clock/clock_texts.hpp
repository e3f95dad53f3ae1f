#pragma once
// The clock line's texts: the time rounded to the second and the date.
#include <string>

#include "clock/time_of_day.hpp"

namespace calcmeter {

// hh:mm:ss, rounded to the nearest second (hundredths of 50 or more round up, with the carries
// into minutes and hours). From 23:59:59.50 on the hour reads 24, as the rounding makes it.
std::string timeTextOf(const TimeOfDay& time);

// mm-dd-yyyy.
std::string dateTextOf(const CalendarDate& date);

// The same for the current time of day and date: 8 and 10 characters.
std::string timeText();
std::string dateText();

}  // namespace calcmeter
