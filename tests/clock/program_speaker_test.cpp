// The program's speaker on a terminal of its own, with no sound server or device to reach, and
// with a server that accepts the connection and never answers: the tone calls keep their timing,
// the end does not wait for the output, and nothing reaches the screen.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "clock/program_speaker.hpp"
#include "float/engine.hpp"
#include "runtime/shutdown.hpp"
#include "support/child_process.hpp"
#include "support/engine_fixture.hpp"
#include "support/pty_program.hpp"
#include "support/sanitizer.hpp"

namespace calcmeter {
namespace {

constexpr double tickMs = 2048 * 1000.0 / 1193180;

double msSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e6;
}

// In the child: the title signal through the program's tone calls; exit code 3 when a call
// returned off its tick, after running the program's shutdown (which stops the speaker).
// Without a sound server the output is opened before the signal; with one that never answers it
// is still opening.
[[noreturn]] void playTitleSignalAndEnd() {
  prepareEnginePath(testing::nativePath);
  resetEngine();
  startSpeaker();
  // A pseudo-terminal is no virtual terminal: its tone request is never taken.
  for (int i = 0; i < 100 && speakerOutputState() == SpeakerOutputState::opening; ++i) {
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  if (speakerOutputState() == SpeakerOutputState::consoleTone) _exit(5);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const double expected[] = {0, 0, 33 * tickMs, 66 * tickMs};
  bool onTime = true;
  const std::int16_t frequencies[] = {1800, 1200, 1500, 2000};
  for (int i = 0; i < 4; ++i) {
    tone(frequencies[i], 1.0f);
    const double at = msSince(start);
    onTime = onTime && at >= expected[i] - 0.5 && at <= expected[i] + 20;
  }
  const timespec rest{0, 250'000'000};
  nanosleep(&rest, nullptr);
  runShutdown(onTime ? 0 : 3, false);
}

// A private, empty runtime folder: no sound server socket to find.
void withoutSoundServer(const std::string& home) {
  unsetenv("PULSE_SERVER");
  unsetenv("PULSE_RUNTIME_PATH");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
}

class ProgramSpeakerOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/calcmeter-nosound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + home_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string home_;
};

TEST_F(ProgramSpeakerOnATerminal, WithoutServerOrDeviceKeepsTimingAndPrintsNothing) {
  const std::string home = home_;
  testing::PtyProgram child(
      [home] {
        withoutSoundServer(home);
        playTitleSignalAndEnd();
      },
      testing::withoutReplies());
  const testing::PtyResult result = child.finish(std::chrono::seconds(10));
  EXPECT_EQ(result.exitCode, 0) << "a tone call returned off its tick";
  EXPECT_EQ(child.written(), "");
}

TEST_F(ProgramSpeakerOnATerminal, AServerThatNeverAnswersDelaysNeitherTonesNorTheEnd) {
  const std::string home = home_;
  const std::string socketPath = home_ + "/silent";
  testing::PtyProgram child(
      [home, socketPath] {
        withoutSoundServer(home);
        // Listens and never answers: connections wait in the backlog.
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
          _exit(4);
        }
        setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
        playTitleSignalAndEnd();
      },
      testing::withoutReplies());
  const auto before = std::chrono::steady_clock::now();
  const testing::PtyResult result = child.finish(std::chrono::seconds(10));
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(result.exitCode, 0) << "a tone call returned off its tick";
  EXPECT_EQ(child.written(), "");
  // The signal, the pause after it and the shutdown's short grace for the output: well under 3 s
  // (1.8 s here). The thread sanitizer slows the client library's loading and connection by about
  // a second, so it gets two more.
  EXPECT_LT(took, std::chrono::seconds(testing::underThreadSanitizer() ? 5 : 3));
}

}  // namespace
}  // namespace calcmeter
