// A paste into the keyboard watch: hundreds of kilobytes of keys arrive in a few hundred reads,
// and the program must not pay for them key by key.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "keys/watch.hpp"
#include "support/paste_input.hpp"
#include "support/raw_pty.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;

using testing::ownThreads;

std::string pasteWithF10(std::size_t bytes) { return testing::pastedLines(bytes) + "\x1b[21~"; }

constexpr std::size_t pasteBytes = 256 * 1024;

// The watch on a raw pseudo-terminal, F10 trapped, as on the title screen; the test pastes on
// the other side and reads the bells there.
class Paste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::openRawPty(master, terminal));
    link.intercepted[10].store(true);
    const std::set<int> before = ownThreads();
    watch = std::make_unique<KeyboardWatch>(link, terminal, terminal, WatchOptions{.askForKeyboardProtocol = false});
    for (int thread : ownThreads()) {
      if (before.count(thread) == 0) watchThread = thread;
    }
  }
  void TearDown() override {
    watch.reset();
    close(master);
    close(terminal);
  }
  // Pastes, and waits until the watch has sorted the F10 behind the paste.
  void paste() {
    const std::string bytes = pasteWithF10(pasteBytes);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!link.pressedMark[10].load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(link.pressedMark[10].load()) << "the F10 after the paste was never marked";
  }
  // The watch's reads of the terminal so far, as the kernel counts them; -1 where it does not.
  long watchReads() const { return testing::systemCallsOf(watchThread, "syscr"); }
  std::string terminalOutput() {
    std::string seen;
    pollfd fd{master, POLLIN, 0};
    while (poll(&fd, 1, 300) > 0) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
  }

  int master = -1;
  int terminal = -1;
  int watchThread = 0;
  std::atomic<bool> flag{false};
  KeyboardLink link{flag};
  std::unique_ptr<KeyboardWatch> watch;
};

TEST_F(Paste, WakesTheProgramAtMostOncePerRead) {
  if (watchReads() < 0) GTEST_SKIP() << "this kernel keeps no count of a thread's reads";
  const long readsBefore = watchReads();
  const std::uint32_t wakesBefore = link.wakeCount();
  paste();
  const long reads = watchReads() - readsBefore;
  const long wakes = static_cast<long>(link.wakeCount() - wakesBefore);
  EXPECT_GT(wakes, 0);
  EXPECT_LE(wakes, reads) << "over " << pasteBytes << " bytes";
}

TEST_F(Paste, SortsEveryKeyRingsOneBellAndMarksTheCommandKeyAfterIt) {
  const std::uint32_t pressesBefore = link.keyPresses.load();
  paste();
  EXPECT_TRUE(flag.load());
  EXPECT_EQ(link.keyPresses.load() - pressesBefore, pasteBytes + 1);
  // The buffer holds the paste's first 15 keys, in order; the rest were dropped.
  const std::string start = pasteWithF10(TypeAheadRing::capacity);
  for (char expected : start.substr(0, TypeAheadRing::capacity)) {
    const std::optional<TypeAheadKey> key = link.typeAhead.pop();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->character, static_cast<std::uint8_t>(expected));
  }
  EXPECT_FALSE(link.typeAhead.pop().has_value());
  const std::string output = terminalOutput();
  EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 1) << "one bell for the burst of dropped keys";
  // Keys typed later into the buffer, emptied above, overflow it again: a burst of their own.
  const std::string typed(TypeAheadRing::capacity + 1, 'x');
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(terminalOutput(), "\a");
}

}  // namespace
}  // namespace calcmeter
