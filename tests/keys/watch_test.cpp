/*
 * Runs a real KeyboardWatch on a descriptor and judges it from outside: bytes typed at one end
 * must come out as keys in the buffer, as marks or as watchEnded, and what the watch writes is
 * read back and compared. The watch works beside the test, so results are waited for with a time
 * limit. A test sets up the link first, then calls start, then types. The last test uses a plain
 * pipe, where there is no terminal to write to.
 */
#include "keys/watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/raw_pty.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 2000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock is read, so one that already holds succeeds whatever
  // the limit.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A pseudo-terminal in raw mode, as the console leaves it: the watch reads and writes the
// terminal side, the test types on and reads from the other.
class WatchOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::openRawPty(master, terminal));
  }
  void TearDown() override {
    // The watch goes before its terminal is closed, so that it does not meet a hang-up on the way
    // out. master is -1 when a test has closed it already.
    watch.reset();
    if (master >= 0) close(master);
    close(terminal);
  }
  // The keyboard protocol is not asked for by default, which keeps its query out of the output
  // that a test compares.
  void start(WatchOptions options = {.askForKeyboardProtocol = false}) {
    options.protocolFdAnnouncement = &announced;
    watch = std::make_unique<KeyboardWatch>(link, terminal, terminal, options);
  }
  void type(std::string_view bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // What the watch wrote to the terminal, within the time given.
  std::string output(std::chrono::milliseconds limit = 300ms) {
    std::string seen;
    pollfd fd{master, POLLIN, 0};
    // The first wait may take the whole limit; once bytes have come, 50 ms of silence end the
    // reading. Expecting no output therefore costs the full limit.
    while (poll(&fd, 1, static_cast<int>(limit.count())) > 0) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
      limit = 50ms;
    }
    return seen;
  }
  std::optional<TypeAheadKey> nextKey() {
    std::optional<TypeAheadKey> key;
    // The condition does the popping itself. When the time runs out key stays empty, and the
    // caller's comparison fails.
    eventually([&] { return (key = link.typeAhead.pop()).has_value(); });
    return key;
  }

  int master = -1;
  int terminal = -1;
  std::atomic<bool> flag{false};
  std::atomic<int> announced{-1};
  KeyboardLink link{flag};
  // Declared last and so destroyed first, while the link, flag and announced it works with still
  // exist.
  std::unique_ptr<KeyboardWatch> watch;
};

TEST_F(WatchOnPty, SortsTypedKeysIntoMarksAndTheBuffer) {
  link.intercepted[2].store(true);
  start();
  type("a\x1bOQ\x1b[15~\x03");
  EXPECT_EQ(nextKey(), (TypeAheadKey{'a', 0}));
  EXPECT_EQ(nextKey(), (TypeAheadKey{0, 63}));
  EXPECT_EQ(nextKey(), (TypeAheadKey{3, 0}));
  // Ctrl+C was typed after F2, so once it is out of the buffer F2 has been sorted too and its mark
  // needs no waiting.
  EXPECT_TRUE(link.pressedMark[2].load());
  EXPECT_TRUE(flag.load());
}

TEST_F(WatchOnPty, LoneEscapeComesAfterTheTimeoutAndEscapeWithAKeyIsAlt) {
  start();
  const auto typed = std::chrono::steady_clock::now();
  type("\x1b");
  EXPECT_EQ(nextKey(), (TypeAheadKey{27, 0}));
  const auto waited = std::chrono::steady_clock::now() - typed;
  // An Escape byte may begin a sequence, so it becomes a key only after a wait in which nothing
  // followed.
  EXPECT_GE(waited, 25ms);
  EXPECT_LT(waited, 1000ms);
  type("\x1bx");
  EXPECT_EQ(nextKey(), (TypeAheadKey{0, 45}));
  // A sequence cut into two reads within the timeout is still one key.
  type("\x1b[1");
  // Far below the 25 ms measured above as the least wait. Joined, the parts read ESC [15;2~, which
  // is Shift+F5.
  std::this_thread::sleep_for(5ms);
  type("5;2~");
  EXPECT_EQ(nextKey(), (TypeAheadKey{0, 88}));
  EXPECT_FALSE(link.typeAhead.pop().has_value());
}

TEST_F(WatchOnPty, TurnsTheKeyboardProtocolOnWhereTheTerminalHasItAndOffAtTheEnd) {
  start({});
  // Two queries: one for the keyboard protocol, then one for the device attributes. Terminals
  // commonly answer the second, so its reply arriving alone tells that the protocol is lacking.
  EXPECT_EQ(output(), "\x1b[?u\x1b[c");
  type("\x1b[?0u\x1b[?62;22c");
  EXPECT_EQ(output(), "\x1b[>3u");
  EXPECT_TRUE(watch->protocolOn());
  EXPECT_GE(announced.load(), 0);
  // With the protocol, Escape needs no timeout, and releases are no keys.
  type("\x1b[27u\x1b[27;1:3u");
  // The second sequence carries event type 3, a release; the empty buffer at the end shows that it
  // gave no key.
  EXPECT_EQ(nextKey(), (TypeAheadKey{27, 0}));
  watch->stop();
  EXPECT_EQ(output(), "\x1b[<u");
  EXPECT_EQ(announced.load(), -1);
  EXPECT_FALSE(link.typeAhead.pop().has_value());
}

TEST_F(WatchOnPty, LeavesTheProtocolAloneWhereTheTerminalLacksIt) {
  start({});
  EXPECT_EQ(output(), "\x1b[?u\x1b[c");
  type("\x1b[?62;22c\x1b[?1u");  // a late protocol reply after the attributes counts for nothing
  type("k");
  // The first key out is k, so nothing of the replies was taken for typing.
  EXPECT_EQ(nextKey(), (TypeAheadKey{'k', 0}));
  watch->stop();
  // Switching off what was never switched on would write to the terminal here.
  EXPECT_EQ(output(100ms), "");
  EXPECT_FALSE(watch->protocolOn());
}

TEST_F(WatchOnPty, FullBufferDropsKeysWithOneBell) {
  start();
  type(std::string(TypeAheadRing::capacity + 5, 'q'));
  // Five keys too many give a single bell. It is awaited before any key is taken out, since room
  // made earlier would let more keys in.
  EXPECT_EQ(output(), "\a");
  for (std::uint32_t i = 0; i < TypeAheadRing::capacity; ++i) EXPECT_EQ(nextKey(), (TypeAheadKey{'q', 0}));
  EXPECT_FALSE(link.typeAhead.pop().has_value());
}

TEST_F(WatchOnPty, EndsWhenTheTerminalHangsUp) {
  start();
  close(master);
  // Keeps TearDown from closing the same number again, when it may belong to another descriptor.
  master = -1;
  EXPECT_TRUE(eventually([&] { return link.watchEnded.load(); }));
}

TEST_F(WatchOnPty, StopsPromptlyWithAnUnfinishedKeyPending) {
  start({.escapeTimeout = std::chrono::milliseconds(10'000), .askForKeyboardProtocol = false});
  type("\x1b[1;");
  // Gives the watch time to read the bytes, so that stop meets it waiting out the ten-second
  // timeout.
  std::this_thread::sleep_for(20ms);
  const auto before = std::chrono::steady_clock::now();
  watch->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  EXPECT_TRUE(link.watchEnded.load());
}

TEST(WatchOnPipe, ReadsKeysAndEndsAtEndOfInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::atomic<bool> flag{false};
  KeyboardLink link(flag);
  KeyboardWatch watch(link, fds[0], -1, {.askForKeyboardProtocol = false});
  close(fds[0]);  // the watch keeps its own copy
  ASSERT_EQ(write(fds[1], "\x1b[24~z", 6), 6);
  // Closing the writing end is the end of input, but the bytes already in the pipe are still read
  // first.
  close(fds[1]);
  EXPECT_TRUE(eventually([&] { return link.watchEnded.load(); }));
  EXPECT_EQ(link.typeAhead.pop(), (TypeAheadKey{0, 134}));
  EXPECT_EQ(link.typeAhead.pop(), (TypeAheadKey{'z', 0}));
  EXPECT_GE(link.keyPresses.load(), 2u);
}

}  // namespace
}  // namespace calcmeter
