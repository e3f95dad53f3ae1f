#include "clock/clock_texts.hpp"

namespace calcmeter {
namespace {

// Two decimal digits of a value from 0 to 99.
void appendTwoDigits(std::string& text, int value) {
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string timeTextOf(const TimeOfDay& time) {
  int hour = time.hour, minute = time.minute, second = time.second;
  if (time.hundredths >= 50) ++second;
  if (second >= 60) {
    second = 0;
    ++minute;
  }
  if (minute >= 60) {
    minute = 0;
    ++hour;
  }
  std::string text;
  text.reserve(8);
  appendTwoDigits(text, hour);
  text += ':';
  appendTwoDigits(text, minute);
  text += ':';
  appendTwoDigits(text, second);
  return text;
}

std::string dateTextOf(const CalendarDate& date) {
  std::string text;
  text.reserve(10);
  appendTwoDigits(text, date.month);
  text += '-';
  appendTwoDigits(text, date.day);
  text += '-';
  // The century is 19 or 20 by the year's distance from 1900; the system's own range is 1980
  // to 2099. Years outside 1900 to 2099 keep their last two digits under the same rule.
  const int sinceNineteenHundred = date.year - 1900;
  if (sinceNineteenHundred >= 0 && sinceNineteenHundred < 100) {
    text += "19";
    appendTwoDigits(text, sinceNineteenHundred);
  } else {
    text += "20";
    appendTwoDigits(text, ((date.year - 2000) % 100 + 100) % 100);
  }
  return text;
}

std::string timeText() { return timeTextOf(readClock().time); }

std::string dateText() { return dateTextOf(readClock().date); }

}  // namespace calcmeter
