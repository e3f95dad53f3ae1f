#include <string>

#include "app/print_at.hpp"
#include "app/routines.hpp"
#include "app/title_layout.hpp"
#include "clock/program_speaker.hpp"
#include "console/console.hpp"
#include "numbers/data_list.hpp"
#include "numbers/text.hpp"
#include "float/float_engine.hpp"
#include "keys/keyboard.hpp"
#include "runtime/top_level.hpp"

namespace calcmeter {
namespace {

using namespace title;

DataList& creditList() {
  static DataList list({Text(creditData())});
  return list;
}

// The next credit character: a decimal code read from the data list, rounded to an integer.
Text nextCreditCharacter() {
  return charFromCode(FloatEngine::roundToInteger(FloatEngine::loadSingle(readDataNumber(creditList()))));
}

// 1,920 single-character writes in row-major order; row 25 is not filled.
void fillBackground() {
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) printAt(row, column, {&glyph::darkShade, 1}, false);
  }
}

void drawLargeBoxes() {
  checkEvents();
  locate(4, 1);
  for (const std::string& line : boxLines()) {
    checkEvents();
    printText(line, true);
  }
}

void drawSmallBox(int topRow, int innerRows, int column) {
  const SmallBox& box = smallBox();
  int row = topRow;
  printAt(row++, column, box.top, true);
  for (int i = 0; i < innerRows; ++i) printAt(row++, column, box.inner, true);
  for (const std::string* line : {&box.bottom, &box.shadow}) printAt(row++, column, *line, true);
}

// `count` characters read from the data list, the i-th at column `columnBefore` + i.
void printDataCharacters(int row, int columnBefore, int count) {
  for (int i = 1; i <= count; ++i) {
    checkEvents();
    const Text character = nextCreditCharacter();
    printAt(row, columnBefore + i, character.bytes(), false);
  }
}

void drawCreditAndAddress() {
  checkEvents();
  setColor(15);
  printDataCharacters(18, 52, 15);
  const int addressRows[3] = {19, 20, 21};
  const int addressColumns[3] = {53, 53, 63};
  for (int i = 0; i < 3; ++i) {
    printAt(addressRows[i], addressColumns[i], addressLines[static_cast<std::size_t>(i)], true);
  }
}

void drawNotice() {
  checkEvents();
  setColor(0, 7);
  printDataCharacters(24, 32, 16);
}

void soundTitleSignal() {
  for (std::int16_t frequency : {1800, 1200, 1500, 2000}) {
    checkEvents();
    tone(frequency, 1.0f);
  }
}

// The six calls are one unit: a press that arrives meanwhile is acted on after the last of them,
// when all three keys are armed and bound.
void armCommandKeys() {
  checkEvents();
  armKey(1);
  armKey(2);
  armKey(10);
  setKeyHandler(1, onBegin);
  setKeyHandler(2, onInfo);
  setKeyHandler(10, onQuit);
}

}  // namespace

void showTitleScreen() {
  checkEvents();
  clearScreen();
  checkEvents();
  restoreData(creditList());
  fillBackground();
  checkEvents();
  locate(1, 21);
  checkEvents();
  setColor(15);
  checkEvents();
  printText(menuBar, true);
  checkEvents();
  setColor(7, 0);
  drawLargeBoxes();
  drawSmallBox(19, 2, 5);
  drawSmallBox(17, 4, 45);
  checkEvents();
  setColor(14);
  printAt(20, 10, versionLine, true);
  checkEvents();
  setColor(11);
  printAt(21, 7, supportLine, true);
  drawCreditAndAddress();
  drawNotice();
  checkEvents();
  setColor(7, 0);
  soundTitleSignal();
  armCommandKeys();
  checkEvents();
  enter(idleLoop);
}

}  // namespace calcmeter
