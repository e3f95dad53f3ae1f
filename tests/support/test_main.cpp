// The tests' main: GoogleTest's run with its own printer, but a test that never ran because its
// suite's set-up failed is printed as the failure it is. GoogleTest marks such tests skipped, and
// the test command counts a test whose output says "[  SKIPPED ]" as skipped, so a failed set-up
// (a package tool missing, say) would pass unseen. A test that skips itself (GTEST_SKIP with a
// reason) in a run that otherwise passed prints as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using ::testing::TestEventListener;
using ::testing::TestInfo;
using ::testing::TestPartResult;
using ::testing::TestSuite;
using ::testing::UnitTest;

bool suiteSetUpFailed() {
  const TestSuite* suite = UnitTest::GetInstance()->current_test_suite();
  return suite != nullptr && suite->ad_hoc_test_result().Failed();
}

// Forwards every event to GoogleTest's printer, but for the two that would call a test of a
// failed run skipped.
class HonestSkipPrinter : public TestEventListener {
 public:
  explicit HonestSkipPrinter(TestEventListener* inner) : inner_(inner) {}

  void OnTestProgramStart(const UnitTest& u) override { inner_->OnTestProgramStart(u); }
  void OnTestIterationStart(const UnitTest& u, int i) override { inner_->OnTestIterationStart(u, i); }
  void OnEnvironmentsSetUpStart(const UnitTest& u) override { inner_->OnEnvironmentsSetUpStart(u); }
  void OnEnvironmentsSetUpEnd(const UnitTest& u) override { inner_->OnEnvironmentsSetUpEnd(u); }
  void OnTestSuiteStart(const TestSuite& s) override { inner_->OnTestSuiteStart(s); }
  void OnTestStart(const TestInfo& t) override { inner_->OnTestStart(t); }
  void OnTestPartResult(const TestPartResult& r) override { inner_->OnTestPartResult(r); }
  void OnTestSuiteEnd(const TestSuite& s) override { inner_->OnTestSuiteEnd(s); }
  void OnEnvironmentsTearDownStart(const UnitTest& u) override { inner_->OnEnvironmentsTearDownStart(u); }
  void OnEnvironmentsTearDownEnd(const UnitTest& u) override { inner_->OnEnvironmentsTearDownEnd(u); }
  void OnTestProgramEnd(const UnitTest& u) override { inner_->OnTestProgramEnd(u); }

  void OnTestEnd(const TestInfo& test) override {
    if (test.result()->Skipped() && suiteSetUpFailed()) {
      std::printf("[  FAILED  ] %s.%s: not run, its suite's set-up failed\n", test.test_suite_name(), test.name());
      std::fflush(stdout);
      return;
    }
    inner_->OnTestEnd(test);
  }

  void OnTestIterationEnd(const UnitTest& run, int iteration) override {
    if (run.Passed() || run.skipped_test_count() == 0) {
      inner_->OnTestIterationEnd(run, iteration);
      return;
    }
    std::printf("[==========] %d tests ran: %d passed, %d failed, %d not run after a failure\n",
                run.test_to_run_count(), run.successful_test_count(), run.failed_test_count(),
                run.skipped_test_count());
    for (int i = 0; i < run.total_test_suite_count(); ++i) {
      const TestSuite& suite = *run.GetTestSuite(i);
      if (suite.ad_hoc_test_result().Failed()) std::printf("[  FAILED  ] %s: its set-up or tear-down\n", suite.name());
      for (int j = 0; j < suite.total_test_count(); ++j) {
        const TestInfo& test = *suite.GetTestInfo(j);
        if (test.should_run() && test.result()->Failed()) std::printf("[  FAILED  ] %s.%s\n", suite.name(), test.name());
      }
    }
    std::fflush(stdout);
  }

 private:
  std::unique_ptr<TestEventListener> inner_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::TestEventListeners& listeners = UnitTest::GetInstance()->listeners();
  if (TestEventListener* printer = listeners.default_result_printer()) {
    listeners.Release(printer);
    listeners.Append(new HonestSkipPrinter(printer));
  }
  return RUN_ALL_TESTS();
}
