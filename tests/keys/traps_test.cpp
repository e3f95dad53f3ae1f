#include "keys/traps.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/error_landing.hpp"

namespace calcmeter {
namespace {

void handlerOne() {}
void handlerTwo() {}
void handlerTen() {}

class Traps : public ::testing::Test {
 protected:
  std::atomic<bool> flag{false};
  KeyboardLink link{flag};
  KeyTraps traps{link};

  // What the watch does for an intercepted key.
  void press(int key) {
    link.pressedMark[key].store(true, std::memory_order_release);
    flag.store(true, std::memory_order_release);
  }
  // A statement boundary: the handler it starts, or nullptr when it returns.
  Routine boundary() {
    try {
      if (flag.load(std::memory_order_relaxed)) traps.handleEvents();
    } catch (const Transfer& transfer) {
      return transfer.next;
    }
    return nullptr;
  }
  // Brings trap `key`, with handlerOne bound, into a state; a remembered press only when
  // suspended (an armed trap with a handler would start it).
  void bring(int key, TrapState state, bool remembered) {
    traps.setHandler(key, handlerOne);
    if (state == TrapState::armed) traps.arm(key);
    if (state == TrapState::suspended) traps.stop(key);
    if (remembered) {
      press(key);
      traps.takeInPresses();
    }
  }
};

// Every operation on every state, as the state table gives them.
TEST_F(Traps, StateTable) {
  struct Row {
    TrapState from;
    bool remembered;
    void (KeyTraps::*operation)(int);
    TrapState to;
    bool rememberedAfter;
    bool queued;
  };
  using S = TrapState;
  const Row rows[] = {
      {S::disarmed, false, &KeyTraps::arm, S::armed, false, false},
      {S::disarmed, false, &KeyTraps::disarm, S::disarmed, false, false},
      {S::disarmed, false, &KeyTraps::stop, S::suspended, false, false},
      {S::armed, false, &KeyTraps::arm, S::armed, false, false},
      {S::armed, false, &KeyTraps::disarm, S::disarmed, false, false},
      {S::armed, false, &KeyTraps::stop, S::suspended, false, false},
      {S::suspended, true, &KeyTraps::arm, S::armed, true, true},  // the remembered press is queued at once
      {S::suspended, true, &KeyTraps::disarm, S::disarmed, false, false},
      {S::suspended, true, &KeyTraps::stop, S::suspended, true, false},
      {S::suspended, false, &KeyTraps::arm, S::armed, false, false},
  };
  int key = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "row for key " << key);
    bring(key, r.from, r.remembered);
    ASSERT_EQ(traps.trap(key).state, r.from);
    ASSERT_EQ(traps.trap(key).rememberedPress, r.remembered);
    (traps.*r.operation)(key);
    EXPECT_EQ(traps.trap(key).state, r.to);
    EXPECT_EQ(traps.trap(key).rememberedPress, r.rememberedAfter);
    EXPECT_EQ(link.intercepted[key].load(), r.to != S::disarmed);
    EXPECT_EQ(traps.queuedKeys(), r.queued ? std::vector<int>{key} : std::vector<int>{});
    while (boundary() != nullptr) {
    }
    ++key;
  }
}

TEST_F(Traps, ArmedTrapWithoutHandlerKeepsThePressUntilOneIsBound) {
  traps.arm(10);
  press(10);
  EXPECT_EQ(boundary(), nullptr);
  EXPECT_TRUE(traps.trap(10).rememberedPress);
  traps.arm(10);  // already armed: nothing changes
  EXPECT_TRUE(traps.queuedKeys().empty());
  traps.setHandler(10, handlerTen);
  EXPECT_EQ(traps.queuedKeys(), std::vector<int>{10});
  EXPECT_TRUE(flag.load());
  EXPECT_EQ(boundary(), &handlerTen);
}

TEST_F(Traps, OccurrenceRuleRemembersOnePressAndQueuesOnce) {
  traps.setHandler(2, handlerTwo);
  traps.arm(2);
  press(2);
  traps.takeInPresses();  // takes in, never starts a handler
  press(2);
  traps.takeInPresses();  // absorbed
  EXPECT_EQ(traps.queuedKeys(), std::vector<int>{2});
  EXPECT_TRUE(flag.load());
  // A mark for a trap disarmed meanwhile is dropped.
  traps.disarm(5);
  press(5);
  traps.takeInPresses();
  EXPECT_FALSE(traps.trap(5).rememberedPress);
  EXPECT_FALSE(link.pressedMark[5].load());
}

TEST_F(Traps, HandlerStartSuspendsTheTrapAndLooksAgainAtTheNextBoundary) {
  traps.setHandler(1, handlerOne);
  traps.arm(1);
  press(1);
  EXPECT_EQ(boundary(), &handlerOne);
  EXPECT_EQ(traps.trap(1).state, TrapState::suspended);
  EXPECT_FALSE(traps.trap(1).rememberedPress);
  EXPECT_EQ(traps.openActivations(), 1);
  EXPECT_TRUE(flag.load());  // the next boundary looks at the queue again
  EXPECT_EQ(boundary(), nullptr);
  EXPECT_FALSE(flag.load());
  // Held down: the repeats are one press on the suspended trap, discarded by disarming.
  for (int i = 0; i < 5; ++i) {
    press(1);
    EXPECT_EQ(boundary(), nullptr);
  }
  EXPECT_TRUE(traps.trap(1).rememberedPress);
  traps.disarm(1);
  EXPECT_FALSE(traps.trap(1).rememberedPress);
  EXPECT_EQ(traps.openActivations(), 1);
}

TEST_F(Traps, KeysAtTheSameBoundaryStartInKeyOrderSoTheLaterWins) {
  traps.setHandler(1, handlerOne);
  traps.setHandler(2, handlerTwo);
  traps.arm(1);
  traps.arm(2);
  press(2);
  press(1);
  EXPECT_EQ(boundary(), &handlerOne);  // F1's handler starts first...
  EXPECT_EQ(boundary(), &handlerTwo);  // ...and F2's replaces it at its first statement
  EXPECT_EQ(boundary(), nullptr);
  EXPECT_EQ(traps.trap(1).state, TrapState::suspended);
  EXPECT_EQ(traps.trap(2).state, TrapState::suspended);
  EXPECT_EQ(traps.openActivations(), 2);
}

TEST_F(Traps, RearmingWithARememberedPressStartsTheHandlerAgain) {
  traps.setHandler(2, handlerTwo);
  traps.arm(2);
  press(2);
  ASSERT_EQ(boundary(), &handlerTwo);
  press(2);  // pressed while its handler runs
  EXPECT_EQ(boundary(), nullptr);
  traps.arm(2);
  EXPECT_TRUE(flag.load());
  EXPECT_EQ(boundary(), &handlerTwo);
}

TEST_F(Traps, KeyZeroAddressesEveryTrapFromTheTopDown) {
  traps.setHandler(2, handlerTwo);
  traps.setHandler(10, handlerTen);
  traps.stop(0);
  for (int k = 1; k <= highestKeyNumber; ++k) EXPECT_EQ(traps.trap(k).state, TrapState::suspended) << k;
  press(2);
  press(10);
  traps.takeInPresses();
  traps.arm(0);
  EXPECT_EQ(traps.queuedKeys(), (std::vector<int>{10, 2}));
  traps.disarm(0);
  for (int k = 1; k <= highestKeyNumber; ++k) {
    EXPECT_EQ(traps.trap(k).state, TrapState::disarmed) << k;
    EXPECT_FALSE(link.intercepted[k].load()) << k;
  }
}

TEST_F(Traps, InvalidKeyNumbersRaiseIllegalFunctionCallAndChangeNothing) {
  KeyTraps withoutF11F12(link, false);
  struct Row {
    KeyTraps* traps;
    int key;
    bool handler = false;
  };
  for (const Row& r : {Row{&traps, 26}, Row{&traps, 29}, Row{&traps, 32}, Row{&traps, -1}, Row{&traps, 1000},
                       Row{&traps, 0, true}, Row{&withoutF11F12, 30}, Row{&withoutF11F12, 31}}) {
    for (int operation = 0; operation < 4; ++operation) {
      if (r.handler && operation != 3) continue;
      const auto caught = catchRunTimeErrors([&] {
        switch (operation) {
          case 0: r.traps->arm(r.key); break;
          case 1: r.traps->disarm(r.key); break;
          case 2: r.traps->stop(r.key); break;
          default: r.traps->setHandler(r.key, handlerOne); break;
        }
      });
      ASSERT_TRUE(caught.has_value()) << "key " << r.key << " operation " << operation;
      EXPECT_EQ(caught->code, error::illegalFunctionCall);
    }
  }
  for (int k = 1; k <= highestKeyNumber; ++k) EXPECT_EQ(traps.trap(k).state, TrapState::disarmed);
  for (int key : {1, 15, 25, 30, 31}) {
    EXPECT_FALSE(catchRunTimeErrors([&] { traps.arm(key); traps.setHandler(key, handlerOne); }).has_value()) << key;
  }
}

TEST_F(Traps, FullDispatchQueueLeavesThePressRemembered) {
  traps.arm(3);
  press(3);
  traps.takeInPresses();
  // Binding a handler to an armed trap with a remembered press queues it, each time.
  for (int i = 0; i < KeyTraps::dispatchQueueSize + 3; ++i) traps.setHandler(3, handlerOne);
  EXPECT_EQ(traps.queuedKeys().size(), static_cast<std::size_t>(KeyTraps::dispatchQueueSize));
  EXPECT_TRUE(traps.trap(3).rememberedPress);
}

TEST_F(Traps, TheNinetySecondHandlerStartIsOutOfStackSpace) {
  traps.setHandler(2, handlerTwo);
  for (int start = 1; start <= KeyTraps::mostActivations; ++start) {
    traps.arm(2);
    press(2);
    ASSERT_EQ(boundary(), &handlerTwo) << start;
  }
  traps.arm(2);
  press(2);
  const auto caught = catchRunTimeErrors([&] { boundary(); });
  ASSERT_TRUE(caught.has_value());
  EXPECT_EQ(caught->code, error::outOfStackSpace);
  EXPECT_EQ(traps.openActivations(), KeyTraps::mostActivations);
  EXPECT_EQ(traps.trap(2).state, TrapState::suspended);  // taken out and suspended before the error
  EXPECT_TRUE(traps.queuedKeys().empty());
}

TEST_F(Traps, PrinterEchoTogglesAtTheBoundary) {
  EXPECT_FALSE(traps.printerEcho());
  link.echoToggleRequested.store(true);
  flag.store(true);
  EXPECT_EQ(boundary(), nullptr);
  EXPECT_TRUE(traps.printerEcho());
  link.echoToggleRequested.store(true);
  traps.takeInPresses();
  EXPECT_FALSE(traps.printerEcho());
}

// The pause holds the program at the boundary until a key ends it; a trapped key pressed
// meanwhile is taken in, and its handler starts once the pause is over.
TEST_F(Traps, PauseHoldsTheBoundaryUntilAKeyEndsIt) {
  traps.setHandler(2, handlerTwo);
  traps.arm(2);
  link.pauseRequested.store(true);
  link.raiseEvent();
  std::atomic<bool> returned{false};
  std::thread keyboard([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    link.pressedMark[2].store(true, std::memory_order_release);
    link.raiseEvent();
    // The pause in force, however long a loaded machine takes to reach it, and held a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!link.paused.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(link.paused.load());
    link.pauseEndRequested.store(true, std::memory_order_release);
    link.raiseEvent();
  });
  const auto start = std::chrono::steady_clock::now();
  const Routine started = boundary();
  returned.store(true);
  keyboard.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(started, &handlerTwo);
  EXPECT_FALSE(traps.paused());
  EXPECT_FALSE(link.paused.load());
}

TEST_F(Traps, PauseEndsWhenNoKeyCanComeAnyMore) {
  link.pauseRequested.store(true);
  link.watchEnded.store(true);
  flag.store(true);
  EXPECT_EQ(boundary(), nullptr);
  EXPECT_FALSE(traps.paused());
}

}  // namespace
}  // namespace calcmeter
