#include <string>

#include "app/info_page.hpp"
#include "app/print_at.hpp"
#include "app/routines.hpp"
#include "console/console.hpp"
#include "numbers/text.hpp"
#include "keys/keyboard.hpp"
#include "runtime/top_level.hpp"

namespace calcmeter {
namespace {

// How long the wait loop rests when no key is waiting; a key press ends the rest at once.
constexpr int restMilliseconds = 50;

void drawPage() {
  checkEvents();
  clearScreen();
  checkEvents();
  setColor(7);
  for (const std::string& line : info::pageLines()) {
    checkEvents();
    printText(line, true);
  }
  checkEvents();
  setColor(14);
  printAt(22, 12, info::prompt, true);
  printAt(21, 63, info::chipLabel, true);
  checkEvents();
  setColor(7);
}

}  // namespace

void onInfo() {
  drawPage();
  checkEvents();
  disarmKey(1);
  checkEvents();
  disarmKey(10);
  const Text space(" ");
  flushConsole();
  for (;;) {
    checkEvents();
    const Text key(pollKey());
    checkEvents();
    if (textEquals(key, space)) enter(showTitleScreen);
    if (key.empty()) {
      flushConsole();
      waitForKeyboard(restMilliseconds);
    }
  }
}

}  // namespace calcmeter
