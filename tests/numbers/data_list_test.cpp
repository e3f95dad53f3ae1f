// Reading the data list item by item, and its errors.
#include <gtest/gtest.h>

#include <vector>

#include "numbers/data_list.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

// Builds short data lists from literal lines and reads them with readDataNumber, which moves on by
// one item per read, so the order of calls matters. restoreData sends reading back to the first
// item. errorOfNextRead turns a raised error into a code to compare.
DataList listOf(std::vector<const char*> lines) {
  std::vector<Text> texts;
  for (const char* line : lines) texts.emplace_back(line);
  return DataList(std::move(texts));
}

ErrorCode errorOfNextRead(DataList& list) {
  auto caught = catchRunTimeErrors([&] { (void)readDataNumber(list); });
  // Code 0 means the read raised nothing, and that read has still used up an item.
  return caught ? caught->code : ErrorCode{0};
}

TEST(DataList, ReadsItemsInOrderAndRestores) {
  DataList list = listOf({"1, 2"});
  EXPECT_EQ(readDataNumber(list), 1.0f);
  EXPECT_EQ(readDataNumber(list), 2.0f);
  EXPECT_EQ(errorOfNextRead(list), error::outOfData);
  restoreData(list);
  EXPECT_EQ(readDataNumber(list), 1.0f);
}

TEST(DataList, EmptyItemsReadZeroAndLinesFollowEachOther) {
  // The first line gives 5, 0, 6 and 0, as its last comma opens one more empty item; the empty
  // line gives a single 0, and the blank inside 1 9 is skipped.
  DataList list = listOf({"5,,6,", "", "205,  1 9 ,-3.5e1"});
  for (float expected : {5.0f, 0.0f, 6.0f, 0.0f, 0.0f, 205.0f, 19.0f, -35.0f}) EXPECT_EQ(readDataNumber(list), expected);
  EXPECT_EQ(errorOfNextRead(list), error::outOfData);
}

// The title screen's list: two lines of 15 and 16 character codes; each pass after
// restoreData reads the same 31 items.
TEST(DataList, APassReadsTheSameItemsEveryTime) {
  DataList list = listOf({"201,205,205,205,205,205,205,205,205,205,205,205,205,205,187",
                          "186,32,32,32,32,32,32,32,32,32,32,32,32,32,32,186"});
  for (int pass = 0; pass < 2; ++pass) {
    restoreData(list);
    float sum = 0;
    for (int item = 0; item < 31; ++item) sum += readDataNumber(list);
    EXPECT_EQ(sum, 201.0f + 13 * 205 + 187 + 186 * 2 + 14 * 32);
    EXPECT_EQ(errorOfNextRead(list), error::outOfData);
  }
}

TEST(DataList, Errors) {
  const struct {
    const char* line;
    int goodItems;
    ErrorCode error;
  } cases[] = {
      {"1x,2", 0, error::syntax}, {"1,abc", 1, error::syntax}, {"3 ;", 0, error::syntax},
      {"1e39", 0, error::overflow}, {"-3.5e38", 0, error::overflow}, {"3.4e38,1", 1, 0},
  };
  for (const auto& c : cases) {
    DataList list = listOf({c.line});
    // These reads run outside the catch, so the checked read lands on the item after them.
    for (int i = 0; i < c.goodItems; ++i) (void)readDataNumber(list);
    EXPECT_EQ(errorOfNextRead(list), c.error) << c.line;
  }
  // A list without lines has no items, unlike an empty line, which reads as one zero.
  DataList empty = listOf({});
  EXPECT_EQ(errorOfNextRead(empty), error::outOfData);
}

TEST(DataList, RoundsTheDecimalToTheNearestSingle) {
  // 1e-50 is far below half the smallest single and reads as zero, not as an error.
  DataList list = listOf({"0.1,16777217,1e-50"});
  EXPECT_EQ(readDataNumber(list), 0.1f);
  EXPECT_EQ(readDataNumber(list), 16777216.0f);  // a tie goes to the even neighbour
  EXPECT_EQ(readDataNumber(list), 0.0f);
}

}  // namespace
}  // namespace calcmeter
