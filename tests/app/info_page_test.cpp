#include <gtest/gtest.h>

#include "app/info_page.hpp"
#include "float/x87_instructions.hpp"
#include "runtime/version.hpp"

namespace calcmeter::info {
namespace {

TEST(InfoPage, EveryLineIsFramedAndSeventyFiveWide) {
  const auto& lines = pageLines();
  for (int row = 1; row <= lineCount; ++row) {
    const std::string& line = lines[row - 1];
    ASSERT_EQ(line.size(), 75U) << "row " << row;
    EXPECT_EQ(line.substr(0, 4), "    ") << "row " << row;
  }
  EXPECT_EQ(lines[0][4], '\xDA');
  EXPECT_EQ(lines[0][74], '\xBF');
  EXPECT_EQ(lines[22][4], '\xC0');
  EXPECT_EQ(lines[22][74], '\xD9');
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(lines[row - 1][4], '\xB3') << row;
    EXPECT_EQ(lines[row - 1][74], '\xB3') << row;
  }
  EXPECT_EQ(lines[20].substr(62, 6), chipLabel);
}

TEST(InfoPage, BuildNoteLeavesRoomForTheChip) {
  const auto& row20 = pageLines()[19];
  EXPECT_EQ(row20[57], ' ');
  EXPECT_EQ(row20.substr(58, 14), "\xDA\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xBF");
  EXPECT_EQ(row20.substr(72, 2), "  ");
  const auto note = buildNote();
  EXPECT_TRUE(note[0].starts_with(" Calcmeter " + std::string(productVersion) + " for Linux"));
  // The page's advice is for the PC's prompt; the note gives the shell's commands, whole.
  const std::string all = note[0] + note[1] + note[2];
  EXPECT_NE(all.find("NO87=OFF calcmeter"), std::string::npos) << all;
  EXPECT_NE(all.find("unset NO87"), std::string::npos) << all;
  // The paths this build has, and where the real figures come from.
#ifdef CALCMETER_HAS_X87
  EXPECT_NE(all.find(" x87 unit, or emulation with NO87"), std::string::npos) << all;
#else
  EXPECT_NE(all.find(" Emulation only"), std::string::npos) << all;
#endif
  EXPECT_NE(all.find("calcmeter-measure"), std::string::npos) << all;
  // Rows 18 and 19 fill the frame's inside; row 20 stops one blank short of the chip's top edge.
  const std::string& top = pageLines()[0];
  const std::size_t inside = top.find('\xBF') - top.find('\xDA') - 1;
  EXPECT_EQ(note[0].size(), inside);
  EXPECT_EQ(note[1].size(), inside);
  EXPECT_EQ(5 + note[2].size() + 1, row20.find('\xDA', 5)) << "the chip's top edge moved";
}

// The prompt, written over row 22 from column 12, covers only blanks inside the frame: it ends
// before the chip's lower edge.
TEST(InfoPage, PromptFitsBetweenTheFrameAndTheChip) {
  constexpr std::size_t promptColumn = 12;
  const std::string& row22 = pageLines()[21];
  const std::size_t chip = row22.find('\xC0') + 1;  // the column of the chip's lower left corner
  ASSERT_NE(chip, 0U);
  EXPECT_LT(promptColumn + prompt.size() - 1, chip);
  EXPECT_EQ(row22.substr(promptColumn - 1, prompt.size()), std::string(prompt.size(), ' '));
  EXPECT_EQ(row22[4], '\xB3');
}

}  // namespace
}  // namespace calcmeter::info
