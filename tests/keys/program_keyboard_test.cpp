// The program's keyboard end to end: a small program in a child process, on a pseudo-terminal
// or with redirected input, whose statements begin with checkEvents and whose key handlers start
// through the top-level loop.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "keys/keyboard.hpp"
#include "keys/keyboard_link.hpp"
#include "keys/poll_key.hpp"
#include "keys/traps.hpp"
#include "runtime/console_flags.hpp"
#include "runtime/program_end.hpp"
#include "runtime/raw_output.hpp"
#include "runtime/shutdown.hpp"
#include "runtime/termination.hpp"
#include "support/child_process.hpp"
#include "support/pty_program.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::PtyProgram;
using testing::PtyResult;

void say(const std::string& text) { writeToStandardOutput(text + "\r\n"); }

std::string codesOf(const std::string& key) {
  std::string text;
  for (char c : key) {
    if (!text.empty()) text += ',';
    text += std::to_string(static_cast<unsigned char>(c));
  }
  return text;
}

// The test program: F1, F2 and F10 bound and armed; the idle routine shows every polled key.
void idle() {
  for (;;) {
    checkEvents();
    const std::string key = pollKey();
    checkEvents();
    if (!key.empty()) say("key " + codesOf(key));
    checkEvents();
    usleep(300);
  }
}
void onF1() {
  checkEvents();
  say("F1 handler");
  enter(idle);
}
void onF2() {
  checkEvents();
  say("F2 handler");
  enter(idle);
}
void onF10() {
  checkEvents();
  say("bye");
  endProgram();
}

// What the console does before the watch starts: raw mode, so Ctrl+C, Ctrl+S and Ctrl+P arrive.
void rawTerminal() {
  termios raw{};
  tcgetattr(STDIN_FILENO, &raw);
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void testProgram() {
  rawTerminal();
  startSignalHandling();
  captureConsoleFlags();
  startKeyboardWatch(STDIN_FILENO, STDOUT_FILENO);
  setKeyHandler(1, onF1);
  setKeyHandler(2, onF2);
  setKeyHandler(10, onF10);
  armKey(1);
  armKey(2);
  armKey(10);
  say("ready");
  runTopLevel(idle);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ProgramKeyboard, FunctionKeysStartTheirHandlersAndOtherKeysReachPollKey) {
  PtyProgram child(testProgram, testing::withoutReplies());
  ASSERT_TRUE(child.waitForText("ready", 5s));
  child.type("\x1bOP");  // F1 as xterm sends it
  ASSERT_TRUE(child.waitForText("F1 handler", 2s));
  child.type("\x1b[15~");  // F5: never trapped
  ASSERT_TRUE(child.waitForText("key 0,63", 2s));
  child.type("a\x03");  // a letter, and Ctrl+C, which does not stop the program
  ASSERT_TRUE(child.waitForText("key 3", 2s));
  EXPECT_TRUE(child.waitForText("key 97", 1s));
  child.type("\x1b[1;2Q");  // Shift+F2 counts as F2
  ASSERT_TRUE(child.waitForText("F2 handler", 2s));
  child.type("\x1bOP\x1b[1;5P");  // F1 is suspended since its handler started: nothing
  child.type("b");
  ASSERT_TRUE(child.waitForText("key 98", 2s));
  EXPECT_TRUE(child.running());
  child.type("\x1b[21~");  // F10
  const PtyResult result = child.finish(5s);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(count(child.written(), "F1 handler"), 1);
  EXPECT_NE(child.written().find("bye"), std::string::npos);
}

TEST(ProgramKeyboard, PauseHoldsTheProgramUntilAnotherKey) {
  PtyProgram child(testProgram, testing::withoutReplies());
  ASSERT_TRUE(child.waitForText("ready", 5s));
  child.type("\x13");  // Ctrl+S pauses
  child.pump(150ms);
  child.type("\x1bOQ");  // F2 during the pause: taken in, not started
  child.pump(300ms);
  EXPECT_EQ(child.written().find("F2 handler"), std::string::npos);
  child.type("x");  // ends the pause and is consumed
  ASSERT_TRUE(child.waitForText("F2 handler", 2s));
  child.type("y");
  ASSERT_TRUE(child.waitForText("key 121", 2s));
  EXPECT_EQ(child.written().find("key 120"), std::string::npos);
  EXPECT_EQ(child.written().find("key 19"), std::string::npos);
}

TEST(ProgramKeyboard, KeyboardProtocolIsOnWhileTheProgramRunsAndOffAfterIt) {
  PtyProgram child(testProgram, testing::withoutReplies());
  ASSERT_TRUE(child.waitForText("\x1b[?u\x1b[c", 5s));
  child.type("\x1b[?0u\x1b[?62c");
  ASSERT_TRUE(child.waitForText("\x1b[>3u", 2s));
  child.type("\x1b[27u\x1b[97;5u\x1b[1;1:3P");  // Escape, Ctrl+A, a release of F1
  ASSERT_TRUE(child.waitForText("key 1", 2s));
  EXPECT_NE(child.written().find("key 27"), std::string::npos);
  EXPECT_EQ(child.written().find("F1 handler"), std::string::npos);
  child.type("\x1b[21;1:1~");  // F10 pressed
  const PtyResult result = child.finish(5s);
  EXPECT_EQ(result.exitCode, 0);
  const auto bye = child.written().find("bye");
  ASSERT_NE(bye, std::string::npos);
  EXPECT_NE(child.written().find("\x1b[<u", bye), std::string::npos);
}

// The emergency restore of a signal that ends the program and the watch's own stop may both run
// while the program ends: the protocol goes off once, whichever comes first.
void protocolOnThenBothEnds() {
  rawTerminal();
  startKeyboardWatch(STDIN_FILENO, STDOUT_FILENO);
  // The test answers the queries as a terminal with the protocol would, then presses a key.
  while (programKeyboardLink().keyPresses.load() == 0) waitForKeyboard(20);
  runEmergencyRestores();
  stopKeyboardWatch();
  say("both ran");
}

TEST(ProgramKeyboard, KeyboardProtocolIsTurnedOffOnceByEitherEnd) {
  PtyProgram child(protocolOnThenBothEnds, testing::withoutReplies());
  ASSERT_TRUE(child.waitForText("\x1b[?u\x1b[c", 5s));
  child.type("\x1b[?0u\x1b[?62c");
  ASSERT_TRUE(child.waitForText("\x1b[>3u", 2s));
  child.type("\x1b[120u");  // x, in the protocol's form
  const auto result = child.finish(5s);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(child.written().find("both ran"), std::string::npos);
  EXPECT_EQ(count(child.written(), "\x1b[<u"), 1);
}

void errorAfterStart() {
  rawTerminal();
  startSignalHandling();
  captureConsoleFlags();
  startKeyboardWatch(STDIN_FILENO, STDOUT_FILENO);
  raiseError(error::overflow);
}

// The end prompt takes its key from the watch, which would otherwise take it first.
TEST(ProgramKeyboard, EndPromptIsAnsweredThroughTheWatch) {
  PtyProgram child(errorAfterStart, testing::withoutReplies());
  ASSERT_TRUE(child.waitForText("Hit any key to return to system", 5s));
  child.type("z");  // typed before the prompt waits: no answer
  child.pump(500ms);
  EXPECT_TRUE(child.running());
  child.type("q");
  const PtyResult result = child.finish(3s);
  EXPECT_EQ(result.signal, 0) << ::testing::PrintToString(child.written());
  EXPECT_EQ(result.exitCode, 255);
}

TEST(ProgramKeyboard, RedirectedInputIsReadByteByByteAndItsEndEndsTheProgram) {
  const ChildResult result = testing::runInChild([] {
    int fds[2];
    if (pipe(fds) != 0) _exit(99);
    const std::string input = std::string("ab \0\x1b", 5);
    if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) _exit(98);
    close(fds[1]);
    dup2(fds[0], STDIN_FILENO);
    captureConsoleFlags();
    joinShutdown(ShutdownStep::removeKeyboardAndTimers, [] { say("shutdown"); });
    for (;;) say("key " + codesOf(pollKey()));
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "key 97\r\nkey 98\r\nkey 32\r\nkey 0\r\nkey 27\r\nshutdown\r\n");
}

TEST(ProgramKeyboard, PollKeyGivesTheTypeAheadKeysAsTexts) {
  TypeAheadRing ring;
  EXPECT_EQ(pollTypeAhead(ring), "");
  ring.push({' ', 0});
  ring.push({0, 63});
  ring.push({13, 0});
  EXPECT_EQ(pollTypeAhead(ring), " ");
  EXPECT_EQ(pollTypeAhead(ring), std::string("\0?", 2));
  EXPECT_EQ(pollTypeAhead(ring), "\r");
  EXPECT_EQ(pollTypeAhead(ring), "");
}

// What the watch does for an intercepted key, from the program's own thread.
void pressTrapped(int key) {
  programKeyboardLink().pressedMark[key].store(true, std::memory_order_release);
  eventPending.store(true, std::memory_order_release);
}

void runUntilStackSpaceRunsOut() {
  static int starts = 0;
  checkEvents();
  if (starts > 0) say("start " + std::to_string(starts));
  ++starts;
  armKey(2);
  pressTrapped(2);
  checkEvents();
  say("not reached");
}

TEST(ProgramKeyboard, NinetySecondHandlerStartEndsTheProgramWithOutOfStackSpace) {
  const ChildResult result = testing::runInChild([] {
    setKeyHandler(2, runUntilStackSpaceRunsOut);
    runTopLevel(runUntilStackSpaceRunsOut);
  });
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(count(result.output, "start "), 91);
  EXPECT_NE(result.output.find("start 91\r\n\r\nOut of stack space in module CALMETR  at address "), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("not reached"), std::string::npos);
}

void onBegin() {
  checkEvents();
  say("begin ran");
  endProgram();
}
void onInfo() {
  checkEvents();
  say("info");
  endProgram();
}

TEST(ProgramKeyboard, OfTwoKeysAtOneBoundaryTheSecondHandlerReplacesTheFirst) {
  const ChildResult result = testing::runInChild([] {
    runTopLevel([] {
      setKeyHandler(1, onBegin);
      setKeyHandler(2, onInfo);
      armKey(1);
      armKey(2);
      pressTrapped(1);
      pressTrapped(2);
      checkEvents();
      say("interrupted statement");
    });
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "info\r\n");
}

// A termination request ends the program through its shutdown at the next statement boundary,
// paused or not (the termination watch's own last resort, a second later, skips the shutdown).
TEST(ProgramKeyboard, TerminationRequestEndsTheProgramAtABoundaryEvenWhilePaused) {
  for (const bool paused : {false, true}) {
    const ChildResult result = testing::runInChild([paused] {
      startSignalHandling();
      joinShutdown(ShutdownStep::removeKeyboardAndTimers, [] { say("shutdown"); });
      if (paused) {
        programKeyboardLink().pauseRequested.store(true);
        eventPending.store(true);
        std::thread([] {
          usleep(100'000);
          kill(getpid(), SIGTERM);
        }).detach();
      } else {
        kill(getpid(), SIGTERM);
      }
      for (;;) checkEvents();
    });
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << "paused " << paused;
    EXPECT_EQ(result.output, "shutdown\r\n") << "paused " << paused;
  }
}

}  // namespace
}  // namespace calcmeter
