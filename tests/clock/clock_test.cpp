// The time of day, the date and the stopwatch, read through the clock's seam: rounding and its
// carries, the day's first and last hundredths, the century rule, and the system reading.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>
#include "support/engine_fixture.hpp"

#include "clock/clock_texts.hpp"
#include "clock/seconds_since_midnight.hpp"
#include "clock/time_of_day.hpp"
#include "float/engine.hpp"

namespace calcmeter {
namespace {

// The clock source is a plain function without arguments, so the tests hand it their reading
// through this variable.
ClockReading fixedReading;
ClockReading readFixed() { return fixedReading; }

// Puts readFixed in place of the system clock for the length of a test; passing nullptr in
// TearDown brings the system source back.
class ClockSeam : public testing::NativeEngineTest {
 protected:
  void SetUp() override {
    testing::NativeEngineTest::SetUp();
    setClockSource(readFixed);
  }
  void TearDown() override {
    setClockSource(nullptr);
    testing::NativeEngineTest::TearDown();
  }
  // Sets only the time; the date keeps its last value, and on() does the reverse. A test must set
  // the half it reads.
  static void at(int h, int m, int s, int c) { fixedReading.time = {h, m, s, c}; }
  static void on(int y, int mo, int d) { fixedReading.date = {y, mo, d}; }
};

TEST_F(ClockSeam, SecondsSinceMidnightKeepsHundredthsAsTheNearestSingle) {
  const struct {
    int h, m, s, c;
    float seconds;
  } cases[] = {
      {0, 0, 0, 0, 0.0f},
      {0, 0, 0, 1, 0.00999999977648258209f},
      {12, 0, 0, 1, 43200.01171875f},
      {10, 20, 34, 56, 37234.55859375f},
      {18, 12, 16, 0, 65536.0f},
      {23, 59, 59, 99, 86399.9921875f},
  };
  for (const auto& c : cases) {
    at(c.h, c.m, c.s, c.c);
    EXPECT_EQ(secondsSinceMidnight(), c.seconds) << c.h << ':' << c.m << ':' << c.s << '.' << c.c;
  }
}

// Hundredths from 50 up round to the next second, and the carry can run through minutes and hours.
// At 23:59:59.50 it ends in 24:00:00; it does not wrap to 00:00:00.
TEST_F(ClockSeam, TimeTextRoundsToTheSecondWithItsCarries) {
  const struct {
    int h, m, s, c;
    const char* text;
  } cases[] = {
      {0, 0, 0, 0, "00:00:00"},       {9, 5, 7, 49, "09:05:07"},  {9, 5, 7, 50, "09:05:08"},
      {9, 59, 59, 50, "10:00:00"},    {10, 15, 59, 50, "10:16:00"}, {13, 7, 9, 99, "13:07:10"},
      {23, 59, 59, 49, "23:59:59"},   {23, 59, 59, 50, "24:00:00"},
  };
  for (const auto& c : cases) {
    at(c.h, c.m, c.s, c.c);
    EXPECT_EQ(timeText(), c.text);
  }
}

TEST_F(ClockSeam, DateTextIsMonthDayAndFourDigitYear) {
  const struct {
    int y, mo, d;
    const char* text;
  } cases[] = {
      {2005, 3, 7, "03-07-2005"},  {1999, 12, 31, "12-31-1999"}, {1980, 1, 1, "01-01-1980"},
      {2000, 2, 29, "02-29-2000"}, {2099, 12, 31, "12-31-2099"},
  };
  for (const auto& c : cases) {
    on(c.y, c.mo, c.d);
    EXPECT_EQ(dateText(), c.text);
  }
}

TEST(SystemClock, ReadingTakesLocalTimeAndTruncatesNanosecondsToHundredths) {
  // The expected hour holds only in UTC, and tzset makes the C library take up the changed
  // variable.
  setenv("TZ", "UTC0", 1);
  tzset();
  // 2005-03-07 09:05:07 UTC.
  const ClockReading r = clockReadingAt(timespec{1110186307, 499'999'999});
  // 499,999,999 ns is 49.99 hundredths; rounding would give 50, cutting gives 49.
  EXPECT_EQ(r.time.hour, 9);
  EXPECT_EQ(r.time.minute, 5);
  EXPECT_EQ(r.time.second, 7);
  EXPECT_EQ(r.time.hundredths, 49);
  EXPECT_EQ(r.date.year, 2005);
  EXPECT_EQ(r.date.month, 3);
  EXPECT_EQ(r.date.day, 7);
  EXPECT_EQ(clockReadingAt(timespec{1110186307, 990'000'000}).time.hundredths, 99);
  // The system source is live: two readings a few hundredths apart differ.
  setClockSource(nullptr);
  const int before = readClock().time.hundredths + readClock().time.second * 100;
  const timespec pause{0, 30'000'000};
  nanosleep(&pause, nullptr);
  // Tests for a difference, not for a larger value, because the sum falls back to 0 when the
  // minute turns.
  EXPECT_NE(readClock().time.hundredths + readClock().time.second * 100, before);
}

}  // namespace
}  // namespace calcmeter
