// The program started with some of its standard descriptors closed, and at descriptor limits
// where the sound library cannot start: the screen, the keys and the way out all hold, and
// nothing but the program's own output reaches the terminal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include "support/program_launch.hpp"
#include "support/program_screen.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;

constexpr auto limit = 10s;

using testing::infoShown;
using testing::titleShown;

std::string screenOf(PtyProgram& program) {
  std::string all;
  for (int r = 1; r <= 25; ++r) all += program.terminal().rowText(r) + "\n";
  return all;
}

PtyOptions atTenInTheMorning() {
  PtyOptions options;
  options.environment = {"CALCMETER_TEST_CLOCK=10:00:00.00", "CALCMETER_TEST_CLOCK_FROZEN=1"};
  return options;
}

struct Closing {
  const char* name;
  const char* redirection;  // as the shell writes it
  std::string_view descriptors;  // the ones it closes, as digits
};
void PrintTo(const Closing& closing, std::ostream* out) { *out << closing.redirection; }
std::string nameOf(const ::testing::TestParamInfo<Closing>& info) { return info.param.name; }

class ClosedStandardDescriptors : public ::testing::TestWithParam<Closing> {};

// What descriptor fd of the running program is, as /proc names it.
std::string descriptorTarget(int pid, int fd) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
  return error ? error.message() : target.string();
}

// Closed descriptors must not become the program's own: a closed standard input would make its
// keys come from an internal descriptor, a closed standard output or error would take the
// program's reports into one, and the sound's start used to take the terminal away.
TEST_P(ClosedStandardDescriptors, TitleInfoPageAndQuitWork) {
  const Closing closing = GetParam();
  PtyProgram shell("/bin/sh",
                   {"-c", "exec " + testing::shellLaunch(CALCMETER_TEST_CLOCK_PROGRAM) + " " + closing.redirection},
                   atTenInTheMorning());
  ASSERT_TRUE(shell.waitUntil([&] { return titleShown(shell); }, limit)) << screenOf(shell) << shell.written();
  for (const char digit : closing.descriptors) {
    const int fd = digit - '0';
    EXPECT_EQ(descriptorTarget(shell.pid(), fd), "/dev/null") << "descriptor " << fd;
  }
  shell.pressFunctionKey(2);
  ASSERT_TRUE(shell.waitUntil([&] { return infoShown(shell); }, limit)) << screenOf(shell);
  shell.pressCharacter(U' ');
  ASSERT_TRUE(shell.waitUntil([&] { return titleShown(shell) && !infoShown(shell); }, limit)) << screenOf(shell);
  shell.pressFunctionKey(10);
  EXPECT_EQ(shell.finish(limit).exitCode, 0) << screenOf(shell);
  EXPECT_EQ(shell.settings(), shell.settingsAtStart());
}

INSTANTIATE_TEST_SUITE_P(Program, ClosedStandardDescriptors,
                         ::testing::Values(Closing{"Input", "<&-", "0"}, Closing{"Output", ">&-", "1"},
                                           Closing{"Error", "2>&-", "2"}, Closing{"OutputAndError", ">&- 2>&-", "12"},
                                           Closing{"AllThree", "<&- >&- 2>&-", "012"}),
                         nameOf);

// What the sound server's client library says when it cannot get descriptors.
constexpr const char* libraryWords[] = {"wakeup pipe", "per-process limit", "ERROR:"};

// A sound server named but not there: the client library starts (and complains when it cannot
// get the descriptors it wants) before it finds that out.
TEST(SoundLibraryMessages, NoneReachTheTerminalAtLowDescriptorLimits) {
#ifdef CALCMETER_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs more than these limits leave";
#endif
  ASSERT_NE(dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL), nullptr)
      << "the sound server's client library is not installed (tools/test.sh installs it)";
  for (unsigned descriptors = 5; descriptors <= 20; ++descriptors) {
    SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
    PtyOptions options = atTenInTheMorning();
    options.environment.push_back("PULSE_SERVER=unix:/nonexistent/calcmeter-test/native");
    options.descriptorLimit = descriptors;
    PtyProgram program(CALCMETER_TEST_CLOCK_PROGRAM, {}, options);
    program.waitUntil([&] { return titleShown(program) || !program.running(); }, limit);
    if (program.running()) {
      // The sound output opens on a thread of its own: time to try.
      program.pump(300ms);
      program.pressFunctionKey(10);
    }
    program.finish(limit);
    // Whatever the program ends with, its own lines start with its name; the library's do not.
    const std::string& written = program.written();
    EXPECT_TRUE(std::none_of(std::begin(libraryWords), std::end(libraryWords),
                             [&](const char* words) { return written.find(words) != std::string::npos; }))
        << written;
  }
}

}  // namespace
}  // namespace calcmeter
