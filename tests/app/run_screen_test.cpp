// The run screen's results for a given elapsed time, on both engine paths: what rows 11 to 13
// and 17 show, where, and in which colours, from factors below 1 to beyond the graph's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_screen.hpp"
#include "console/console.hpp"
#include "console/screen.hpp"
#include "float/engine.hpp"
#include "float/x87_instructions.hpp"

namespace calcmeter {
namespace {

constexpr std::uint8_t marker = 219;
constexpr std::string_view slowMessage = "For some reason, your machine measures slower than a 4.77mhz XT";
constexpr std::string_view fastMessage = "I didn't think a machine could be this fast!  Graph ends at 253!!";
constexpr std::string_view factorSentence = "Faster than the 4.77mhz XT without an 8087 by a factor of";

std::vector<EnginePath> paths() {
#ifdef CALCMETER_HAS_X87
  return {EnginePath::coprocessor, EnginePath::emulation};
#else
  return {EnginePath::emulation};
#endif
}

const char* nameOf(EnginePath path) { return path == EnginePath::coprocessor ? "x87 unit" : "emulation"; }

std::string rowText(int row, int first = 1, int last = screenColumns) {
  std::string text;
  for (int column = first; column <= last; ++column) text += static_cast<char>(consoleScreen().cell(row, column).code);
  return text;
}

int foregroundAt(int row, int column) { return foregroundOf(consoleScreen().cell(row, column).attribute); }

// The marker's column on row 12, or 0 when the ruler has none.
int markerColumn() {
  int found = 0;
  for (int column = 1; column <= screenColumns; ++column) {
    if (consoleScreen().cell(12, column).code == marker) {
      EXPECT_EQ(found, 0) << "a second marker at column " << column;
      found = column;
    }
  }
  return found;
}

// A run's results on a blank screen, on one path.
class RunResults : public ::testing::TestWithParam<EnginePath> {
 protected:
  void SetUp() override {
    prepareEnginePath(GetParam());
    resetEngine();
    setColor(7, 0);
    clearScreen();
  }
  void TearDown() override { stopEngine(); }

  static void show(float elapsed) { showRunResults(elapsed); }

  // The elapsed time whose factor, cut to hundredths, is `hundredths` / 100: the middle of the
  // interval of times that give it, far from both of its ends.
  static float elapsedForFactor(int hundredths) { return static_cast<float>(40.75 * 100 / (hundredths + 0.5)); }

  static void expectMessage(int column, std::string_view message) {
    EXPECT_EQ(rowText(13, column, column + static_cast<int>(message.size()) - 1), message);
    for (int c = column; c < column + static_cast<int>(message.size()); ++c) EXPECT_EQ(foregroundAt(13, c), 14) << c;
    EXPECT_EQ(rowText(13, 1, column - 1), std::string(static_cast<std::size_t>(column - 1), ' ')) << "a label line";
    EXPECT_EQ(markerColumn(), 0);
  }

  static void expectMarker(int column, int base) {
    EXPECT_EQ(markerColumn(), column);
    const std::uint8_t attribute = consoleScreen().cell(12, column).attribute;
    EXPECT_EQ(foregroundOf(attribute), 15);
    EXPECT_TRUE(blinks(attribute));
    // The first label at the ruler's left end, the last ending at its right end.
    std::string first = std::to_string(base);
    std::string last = std::to_string(base + 6);
    const int lastLength = static_cast<int>(last.size());
    first.push_back(' ');
    last.insert(last.begin(), ' ');
    EXPECT_EQ(rowText(13, 7, 6 + static_cast<int>(first.size())), first);
    EXPECT_EQ(rowText(13, 73 - lastLength, 73), last);
    EXPECT_EQ(foregroundAt(13, 7), 15);
    EXPECT_EQ(consoleScreen().state().foreground, 7) << "the colour after the marker";
  }
};

TEST_P(RunResults, TimeAndFactorStandWhereTheyBelong) {
  show(3.46F);
  EXPECT_EQ(rowText(17, 13, 28), "  3.46 seconds  ");
  EXPECT_EQ(foregroundAt(17, 13), 15);
  EXPECT_EQ(rowText(11, 9, 65), factorSentence);
  EXPECT_EQ(rowText(11, 66, 72), " 11.77 ");
  expectMarker(60, 7);
}

TEST_P(RunResults, FactorsBelowOneGetTheSlowMachineMessage) {
  for (const float elapsed : {41.0F, 100.0F, 40000.0F, -86000.0F}) {
    SCOPED_TRACE(elapsed);
    SetUp();
    show(elapsed);
    expectMessage(9, slowMessage);
  }
}

TEST_P(RunResults, TheGraphEndsAtExactly253) {
  show(elapsedForFactor(25300));
  EXPECT_EQ(rowText(11, 66, 72), " 253   ");
  expectMarker(73, 247);
  SetUp();
  show(elapsedForFactor(25301));
  EXPECT_EQ(rowText(11, 66, 73), " 253.01 ");
  expectMessage(8, fastMessage);
}

TEST_P(RunResults, AZeroTimeIsBeyondTheGraphWithoutAFactor) {
  show(0.0F);
  EXPECT_EQ(rowText(17, 13, 28), "  0.00 seconds  ");
  EXPECT_EQ(rowText(11), std::string(80, ' '));
  expectMessage(8, fastMessage);
}

// Each band's lower edge belongs to the band below it, where the marker stands at its right end;
// a hundredth more starts the band, with the marker at its left end.
TEST_P(RunResults, EveryBandEdgeBelongsToTheBandBelow) {
  SCOPED_TRACE(nameOf(GetParam()));
  show(elapsedForFactor(100));
  expectMarker(7, 1);
  for (int base = 7; base <= 247; base += 6) {
    SCOPED_TRACE(base);
    SetUp();
    show(elapsedForFactor(base * 100));
    expectMarker(73, base - 6);
    SetUp();
    show(elapsedForFactor(base * 100 + 1));
    expectMarker(7, base);
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, RunResults, ::testing::ValuesIn(paths()),
                         [](const auto& test) { return test.param == EnginePath::coprocessor ? "X87" : "Emulation"; });

}  // namespace
}  // namespace calcmeter
