/*
 * Pins the fixed text of the title screen: row lengths, characters at chosen columns, and the
 * sizes of the small box, menu and credit texts. The tests share no state of their own, so a
 * failure points at the layout data and not at an earlier test.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/title_layout.hpp"

namespace calcmeter::title {
namespace {

TEST(TitleLayout, BoxLinesHaveTheirLengthsAndLandmarks) {
  const auto& lines = boxLines();
  // A zero marks an empty row. Index i holds row i + 4, so the ruler read below as lines[8] is row
  // 12, with 77 characters.
  const std::size_t lengths[13] = {75, 77, 77, 77, 77, 0, 75, 77, 77, 77, 77, 77, 0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(lines[i].size(), lengths[i]) << "row " << i + 4;
  // Columns are 1-based: column c is index c - 1.
  EXPECT_EQ(lines[1].substr(7, 6), "Test 1");
  EXPECT_EQ(lines[1].substr(41, 6), "Test 3");
  EXPECT_EQ(lines[2].substr(7, 6), "Test 2");
  EXPECT_EQ(lines[2].substr(41, 6), "Test 4");
  const std::string& ruler = lines[8];
  EXPECT_EQ(ruler[6], glyph::leftTee);
  // The tees stand 11 columns apart; column 18 is read at index 17.
  for (int column : {18, 29, 40, 51, 62}) EXPECT_EQ(ruler[column - 1], glyph::downTee) << column;
  EXPECT_EQ(ruler[72], glyph::rightTee);
  EXPECT_EQ(ruler[73], ' ');
  EXPECT_EQ(ruler[74], glyph::vertical);
  EXPECT_EQ(lines[4].substr(0, 6), std::string(6, glyph::darkShade));
}

TEST(TitleLayout, SmallBoxesAndTextsFitTheirColumns) {
  const SmallBox& box = smallBox();
  EXPECT_EQ(box.top.size(), 31U);
  EXPECT_EQ(box.inner.size(), 33U);
  EXPECT_EQ(box.bottom.size(), 33U);
  EXPECT_EQ(box.shadow.size(), 33U);
  EXPECT_EQ(menuBar.size(), 39U);
  EXPECT_EQ(creditLine.size(), 15U);
  EXPECT_EQ(noticeLine.size(), 16U);
  // Upper limits, not exact sizes: an address line may be shorter than its space.
  EXPECT_LE(addressLines[0].size(), 15U);
  EXPECT_LE(addressLines[1].size(), 15U);
  EXPECT_LE(addressLines[2].size(), 5U);
  const std::string data = creditData();
  EXPECT_TRUE(data.starts_with("67,97,108,99,"));
  EXPECT_EQ(std::count(data.begin(), data.end(), ','), 30);
}

}  // namespace
}  // namespace calcmeter::title
