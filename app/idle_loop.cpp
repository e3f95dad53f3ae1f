#include "app/print_at.hpp"
#include "app/routines.hpp"
#include "clock/clock_texts.hpp"
#include "console/console.hpp"
#include "numbers/number_format.hpp"
#include "numbers/text.hpp"
#include "numbers/text_to_number.hpp"
#include "float/float_engine.hpp"
#include "keys/keyboard.hpp"

namespace calcmeter {
namespace {

using E = FloatEngine;

// How long a pass waits for a key before it draws the clock line again: short enough that the
// clock is current to the second and a key is noticed at once (a key press ends the wait), long
// enough that an idle program uses next to no processor time.
constexpr int passPauseMilliseconds = 50;

float toSingle(double value) { return E::storeSingle(E::loadDouble(value)); }

bool atLeast(float value, std::int16_t limit) {
  return E::compare(E::loadSingle(value), E::loadInteger(limit)) != Comparison::less;
}

bool equals(float value, std::int16_t other) {
  return E::compare(E::loadSingle(value), E::loadInteger(other)) == Comparison::equal;
}

// One pass: the 12-hour clock on row 1 at columns 1 to 9 and the date at columns 71 to 80.
void drawClockLine() {
  checkEvents();
  Text clock = leftText(Text(timeText()), 5);
  checkEvents();
  Text suffix(" am ");
  checkEvents();
  Text hourText = leftText(clock, 2);
  checkEvents();
  const Text minuteText = rightText(clock, 3);
  checkEvents();
  float hour = toSingle(textToNumber(hourText));
  checkEvents();
  if (atLeast(hour, 12)) {
    checkEvents();
    hour = E::storeSingle(E::subtract(E::loadSingle(hour), E::loadInteger(12)));
    checkEvents();
    suffix = Text(" pm ");
  }
  checkEvents();
  if (equals(hour, 0)) {
    checkEvents();
    hour = 12;
  }
  checkEvents();
  hourText = numberToText(hour);
  checkEvents();
  clock = concatText(concatText(hourText, minuteText), suffix);
  checkEvents();
  setColor(14);
  printAt(1, 1, rightText(clock, 9).bytes(), true);
  printAt(1, 70, " ", false);
  checkEvents();
  printText(dateText(), true);
}

}  // namespace

void idleLoop() {
  for (;;) {
    drawClockLine();
    checkEvents();
    flushConsole();
    waitForKeyboard(passPauseMilliseconds);
  }
}

}  // namespace calcmeter
