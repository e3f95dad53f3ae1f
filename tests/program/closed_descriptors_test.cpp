// The program started with some of its standard descriptors closed, and at descriptor limits
// where the sound library cannot start: the screen, the keys and the way out all hold, and
// nothing but the program's own output reaches the terminal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <ostream>
#include <string>

#include "support/program_launch.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtyProgram;

constexpr auto limit = 10s;

bool rowHas(PtyProgram& program, int row, const std::string& text) {
  return program.terminal().rowText(row).find(text) != std::string::npos;
}
bool titleShown(PtyProgram& program) {
  return rowHas(program, 24, "Share it freely!") && rowHas(program, 1, "12-23-2026");
}
bool infoShown(PtyProgram& program) { return rowHas(program, 22, "Hit The SPACE BAR To Continue"); }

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
};
void PrintTo(const Closing& closing, std::ostream* out) { *out << closing.redirection; }
std::string nameOf(const ::testing::TestParamInfo<Closing>& info) { return info.param.name; }

class ClosedStandardDescriptors : public ::testing::TestWithParam<Closing> {};

// Closed descriptors must not become the program's own: a closed standard input would make its
// keys come from an internal descriptor, a closed standard error would let the sound's start
// take the terminal away.
TEST_P(ClosedStandardDescriptors, TitleInfoPageAndQuitWork) {
  const std::string closing = GetParam().redirection;
  PtyProgram shell("/bin/sh", {"-c", "exec " + testing::shellLaunch(CALCMETER_TEST_CLOCK_PROGRAM) + " " + closing},
                   atTenInTheMorning());
  ASSERT_TRUE(shell.waitUntil([&] { return titleShown(shell); }, limit)) << screenOf(shell) << shell.written();
  shell.pressFunctionKey(2);
  ASSERT_TRUE(shell.waitUntil([&] { return infoShown(shell); }, limit)) << screenOf(shell);
  shell.pressCharacter(U' ');
  ASSERT_TRUE(shell.waitUntil([&] { return titleShown(shell) && !infoShown(shell); }, limit)) << screenOf(shell);
  shell.pressFunctionKey(10);
  EXPECT_EQ(shell.finish(limit).exitCode, 0) << screenOf(shell);
  EXPECT_EQ(shell.settings(), shell.settingsAtStart());
}

INSTANTIATE_TEST_SUITE_P(Program, ClosedStandardDescriptors,
                         ::testing::Values(Closing{"Input", "<&-"}, Closing{"Output", ">&-"}, Closing{"Error", "2>&-"},
                                           Closing{"OutputAndError", ">&- 2>&-"},                                           Closing{"AllThree", "<&- >&- 2>&-"}),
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
    // The sound output opens on a thread of its own: give it time to try.
    program.pump(500ms);
    if (program.running()) program.pressFunctionKey(10);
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
