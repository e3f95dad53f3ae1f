// Text values and the text operations with their limits.
#include <gtest/gtest.h>

#include <string>

#include "numbers/text.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

// Checks Text as a value type and the functions that build, cut, join and compare it, at their
// limits as well as in ordinary use. Calls expected to fail run through errorOf, which gives the
// raised code, or 0 when the body finishes normally.
template <class Body>
ErrorCode errorOf(Body body) {
  auto caught = catchRunTimeErrors(body);
  return caught ? caught->code : ErrorCode{0};
}

TEST(Text, IsAValue) {
  Text a("abc");
  Text b = a;
  // a is both an argument and the target, while b, copied before, must keep the old bytes.
  a = concatText(a, Text("d"));
  EXPECT_EQ(a.bytes(), "abcd");
  EXPECT_EQ(b.bytes(), "abc");
}

TEST(Text, CharFromCode) {
  EXPECT_EQ(charFromCode(0).bytes(), std::string(1, '\0'));
  // Indexing has to give an unsigned byte; as a signed char, code 178 would compare as -78.
  EXPECT_EQ(charFromCode(178)[0], 178);
  EXPECT_EQ(charFromCode(255).length(), 1u);
  EXPECT_EQ(errorOf([] { (void)charFromCode(256); }), error::illegalFunctionCall);
  EXPECT_EQ(errorOf([] { (void)charFromCode(-1); }), error::illegalFunctionCall);
}

TEST(Text, LeftAndRight) {
  const Text abc("abc");
  // A count beyond the length gives the whole text and 0 gives an empty one; only negative counts
  // raise an error.
  EXPECT_EQ(leftText(abc, 5).bytes(), "abc");
  EXPECT_EQ(leftText(abc, 2).bytes(), "ab");
  EXPECT_EQ(leftText(abc, 0).bytes(), "");
  EXPECT_EQ(rightText(abc, 0).bytes(), "");
  EXPECT_EQ(rightText(Text("abcd"), 3).bytes(), "bcd");
  EXPECT_EQ(rightText(abc, 32767).bytes(), "abc");
  EXPECT_EQ(errorOf([&] { (void)leftText(abc, -1); }), error::illegalFunctionCall);
  EXPECT_EQ(errorOf([&] { (void)rightText(abc, -32768); }), error::illegalFunctionCall);
}

TEST(Text, ConcatenationLimit) {
  // One byte short of the limit, so adding "y" just reaches maxLength and adding "yz" passes it by
  // one.
  const Text longest(std::string(Text::maxLength - 1, 'x'));
  EXPECT_EQ(concatText(longest, Text("y")).length(), Text::maxLength);
  // Everything the raising calls get is made outside them: an error abandons the call without
  // running destructors.
  const Text yz("yz");
  EXPECT_EQ(errorOf([&] { (void)concatText(longest, yz); }), error::illegalFunctionCall);
  const std::string tooLong(Text::maxLength + 1, 'x');
  EXPECT_EQ(errorOf([&] { (void)Text(tooLong); }), error::illegalFunctionCall);
}

TEST(Text, EqualityComparesBytesExactly) {
  EXPECT_TRUE(textEquals(Text(" "), Text(" ")));
  EXPECT_FALSE(textEquals(Text(" "), Text()));
  // Length counts too: the shorter text is not padded with blanks before comparing.
  EXPECT_FALSE(textEquals(Text(" "), Text("  ")));
  EXPECT_FALSE(textEquals(Text("a"), Text("A")));
  EXPECT_TRUE(textEquals(Text(), Text("")));
}

}  // namespace
}  // namespace calcmeter
