// A test program for the tests' main itself: one suite whose set-up fails, one test that skips
// itself. Run by the test command, which checks that the first reads as a failure, never as a
// skip, and that the second still reads as a skip.
#include <gtest/gtest.h>

namespace {

class FailingSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FAIL() << "the suite's set-up fails on purpose"; }
};

TEST_F(FailingSetUp, NeverRuns) {}

TEST(SkipsItself, WithAReason) { GTEST_SKIP() << "this test skips on purpose"; }

}  // namespace
