#pragma once
// The clock's and the speaker's real arithmetic, done in the floating-point engine. Written over
// the engine path (any type with the path's static operations), so that each path computes it
// with its own operations; the functions in engine_arithmetic.cpp pick the path.
#include <cstdint>

#include "clock/time_of_day.hpp"
#include "float/comparison.hpp"
#include "float/extended.hpp"
#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {

// The largest length, in service ticks, a tone can have, and the largest whole duration.
inline constexpr std::uint16_t maxServiceTicks = 65535;

// The value of a whole, non-negative Extended below 2^32: integer work on the format itself,
// so that no path's conversion is involved.
constexpr std::uint32_t wholeValueOf(Extended value) {
  const int field = value.exponentField();
  if (field == 0) return 0;
  const int exponent = field - Extended::exponentBias;
  if (exponent < 0) return 0;
  return static_cast<std::uint32_t>(value.significand >> (63 - exponent));
}

// N = ((h * 60 + m) * 60 + s) * 100 + c, exact in extended precision, divided by 100 and
// stored as a single.
template <class Path>
float secondsSinceMidnightOn(const TimeOfDay& time) {
  using Real = typename Path::Real;
  const Real sixty = Path::loadInteger(60);
  const Real hundred = Path::loadInteger(100);
  auto integer = [](int v) { return Path::loadInteger(static_cast<std::int16_t>(v)); };
  Real n = Path::add(Path::multiply(integer(time.hour), sixty), integer(time.minute));
  n = Path::add(Path::multiply(n, sixty), integer(time.second));
  n = Path::add(Path::multiply(n, hundred), integer(time.hundredths));
  return Path::storeSingle(Path::divide(n, hundred));
}

// Steps 3 and 4 of a tone for a positive duration in clock ticks: the duration rounded to a
// whole number must fit the engine's 32-bit conversion ("Overflow" from 2^31 on) and must not
// exceed 65,535 ("Illegal function call"); the result is 22 x duration rounded to the nearest
// whole number, ties to even, capped at 65,535. 0 means the tone is too short to queue.
template <class Path>
std::uint16_t toneServiceTicksOn(float duration) {
  using Real = typename Path::Real;
  const Real d = Path::loadSingle(duration);
  const Real whole = Path::roundToWhole(d);
  // The 32-bit conversion takes whole values below 2^31; NaN fails this comparison as well.
  if (Path::compare(whole, Path::loadDouble(2147483648.0)) != Comparison::less) raiseError(error::overflow);
  const Real cap = Path::loadDouble(maxServiceTicks);
  if (Path::compare(whole, cap) == Comparison::greater) raiseError(error::illegalFunctionCall);
  const Real ticks = Path::roundToWhole(Path::multiply(Path::loadInteger(22), d));
  if (Path::compare(ticks, cap) == Comparison::greater) return maxServiceTicks;
  return static_cast<std::uint16_t>(wholeValueOf(Path::toExtended(ticks)));
}

// The engine path the program runs on. Each is a template above instantiated for that path.
float secondsSinceMidnightInEngine(const TimeOfDay& time);
std::uint16_t toneServiceTicksInEngine(float duration);

}  // namespace calcmeter
