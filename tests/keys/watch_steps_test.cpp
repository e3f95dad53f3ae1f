/*
 * Feeds single key events to sortKey and checks the two places where its decision lands: the
 * WatchResult it returns and the KeyboardLink it is given, with marks, requests and type-ahead
 * buffer. The link works on the fixture's flag, which is raised when the statement boundary has
 * something to look at. Looking into the buffer takes keys out of it, so the checks run in the
 * order in which the keys went in. The first test asks trapKeyNumber alone, and the last one runs
 * the ring by itself between two threads.
 */
#include "keys/watch_steps.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "keys/pc_keyboard.hpp"

namespace calcmeter {
namespace {

class WatchSteps : public ::testing::Test {
 protected:
  std::atomic<bool> flag{false};
  // Works on flag itself and not on a copy, which is how the tests see it raised; flag is declared
  // first so that it outlives the link.
  KeyboardLink link{flag};

  WatchResult sort(const KeyEvent& key) { return sortKey(key, link); }
  // Takes the oldest key out, so the next call sees the one after it. An empty buffer gives false.
  bool buffered(TypeAheadKey expected) {
    const auto key = link.typeAhead.pop();
    return key && *key == expected;
  }
  // Pops as well: a key that is still there is lost, so this comes after the expected keys have
  // been taken out.
  bool bufferEmpty() { return !link.typeAhead.pop().has_value(); }
};

KeyEvent key(NamedKey k, std::uint8_t mods = 0, KeyAction action = KeyAction::press) { return pcKey(k, mods, action); }
KeyEvent character(char c, std::uint8_t mods = 0, KeyAction action = KeyAction::press) {
  return pcCharacterKey(static_cast<std::uint8_t>(c), mods, action);
}

TEST(TrapKeyNumbers, FromScanCodeAlone) {
  struct Row {
    NamedKey key;
    int number;
  };
  for (const Row& r : {Row{NamedKey::f1, 1}, Row{NamedKey::f2, 2}, Row{NamedKey::f10, 10}, Row{NamedKey::up, 11},
                       Row{NamedKey::left, 12}, Row{NamedKey::right, 13}, Row{NamedKey::down, 14},
                       Row{NamedKey::f11, 30}, Row{NamedKey::f12, 31}, Row{NamedKey::home, 0}, Row{NamedKey::escape, 0}}) {
    // The modifiers are bits: 1, 2 and 4 set one at a time, 7 sets the three together. None may
    // change the number, and 0 stands for a key without one.
    for (std::uint8_t mods : {0, 1, 2, 4, 7}) {
      EXPECT_EQ(trapKeyNumber(key(r.key, mods).scanCode), r.number) << static_cast<int>(r.key) << " mods " << int(mods);
    }
  }
  EXPECT_EQ(trapKeyNumber(character('8').scanCode), 0);  // the digit row, not the keypad's arrow
}

TEST_F(WatchSteps, InterceptedKeyIsMarkedAndConsumedWhateverTheModifiers) {
  // The marks are indexed by trap key number, and F2 has number 2.
  link.intercepted[2].store(true);
  for (std::uint8_t mods : {0, 1, 2, 4}) {
    // Cleared on each pass, or a mark left by the previous modifier would satisfy the checks
    // below.
    link.pressedMark[2].store(false);
    flag.store(false);
    EXPECT_EQ(sort(key(NamedKey::f2, mods)), WatchResult::trapped);
    EXPECT_TRUE(link.pressedMark[2].load());
    EXPECT_TRUE(flag.load());
  }
  EXPECT_EQ(sort(key(NamedKey::f2, 0, KeyAction::repeat)), WatchResult::trapped);  // auto-repeat presses
  link.pressedMark[2].store(false);
  EXPECT_EQ(sort(key(NamedKey::f2, 0, KeyAction::release)), WatchResult::ignored);  // a release is no press
  EXPECT_FALSE(link.pressedMark[2].load());
  EXPECT_TRUE(bufferEmpty());
}

TEST_F(WatchSteps, OtherKeysGoToTheBufferWithTheirCodes) {
  EXPECT_EQ(sort(key(NamedKey::f1)), WatchResult::buffered);   // F1 not intercepted
  EXPECT_EQ(sort(key(NamedKey::f5)), WatchResult::buffered);
  EXPECT_EQ(sort(character('a')), WatchResult::buffered);
  EXPECT_EQ(sort(character('c', modifier::ctrl)), WatchResult::buffered);  // Ctrl+C is a key like any
  EXPECT_EQ(sort(key(NamedKey::capsLock)), WatchResult::ignored);
  EXPECT_EQ(sort(character('b', 0, KeyAction::release)), WatchResult::ignored);
  // A buffered key is a pair of character and extended code, with 0 in the unused half: F1 is {0,
  // 59}, Ctrl+C is {3, 0}. Caps Lock and the release left no entry, so four pops empty the buffer.
  EXPECT_TRUE(buffered({0, 59}));
  EXPECT_TRUE(buffered({0, 63}));
  EXPECT_TRUE(buffered({'a', 0}));
  EXPECT_TRUE(buffered({3, 0}));
  EXPECT_TRUE(bufferEmpty());
  EXPECT_FALSE(flag.load());  // nothing for the statement boundary
}

TEST_F(WatchSteps, PauseCombinationsRequestThePauseAndAreConsumed) {
  for (const KeyEvent& pause : {character('s', modifier::ctrl), key(NamedKey::pause)}) {
    link.pauseRequested.store(false);
    flag.store(false);
    EXPECT_EQ(sort(pause), WatchResult::consumed);
    EXPECT_TRUE(link.pauseRequested.load());
    EXPECT_TRUE(flag.load());
  }
  link.pauseRequested.store(false);
  EXPECT_EQ(sort(character('s', modifier::ctrl | modifier::alt)), WatchResult::consumed);  // with Alt: nothing
  EXPECT_FALSE(link.pauseRequested.load());
  // From here on the pause is in force. The same combination must then neither ask for a second
  // pause nor end this one.
  link.paused.store(true);
  EXPECT_EQ(sort(character('s', modifier::ctrl)), WatchResult::consumed);  // again while paused: nothing
  EXPECT_FALSE(link.pauseRequested.load());
  EXPECT_FALSE(link.pauseEndRequested.load());
  EXPECT_TRUE(bufferEmpty());
}

TEST_F(WatchSteps, PrinterEchoCombinationsRequestAToggleAndGoOn) {
  EXPECT_EQ(sort(character('p', modifier::ctrl)), WatchResult::buffered);
  // exchange reads and clears in one step, so the next combination has to raise the request
  // itself.
  EXPECT_TRUE(link.echoToggleRequested.exchange(false));
  EXPECT_EQ(sort(key(NamedKey::printScreen, modifier::ctrl)), WatchResult::buffered);
  EXPECT_TRUE(link.echoToggleRequested.exchange(false));
  EXPECT_EQ(sort(character('p', modifier::ctrl | modifier::alt)), WatchResult::buffered);
  EXPECT_FALSE(link.echoToggleRequested.load());
  // Ctrl+P arrives as control code 16, P being the 16th letter. Unlike the pause keys, the
  // combinations stay readable by the program.
  EXPECT_TRUE(buffered({16, 0}));
  EXPECT_TRUE(buffered({0, 114}));
}

TEST_F(WatchSteps, WhilePausedKeysEndThePauseExceptTheIdleOnes) {
  link.paused.store(true);
  // Interception is looked at before the pause: F2 below comes out as trapped, not as consumed.
  link.intercepted[2].store(true);
  // Keys that do nothing while paused, including letting go of the pause keys.
  for (const KeyEvent& idle : {key(NamedKey::insert), key(NamedKey::numLock), key(NamedKey::capsLock),
                               key(NamedKey::scrollLock), key(NamedKey::altKey), key(NamedKey::shiftKey),
                               key(NamedKey::ctrlKey), character('s', modifier::ctrl, KeyAction::release),
                               key(NamedKey::pause, 0, KeyAction::release)}) {
    EXPECT_EQ(sort(idle), WatchResult::consumed);
    EXPECT_FALSE(link.pauseEndRequested.load()) << int(idle.scanCode);
  }
  // An intercepted key is taken in and does not end the pause; while paused its release counts.
  EXPECT_EQ(sort(key(NamedKey::f2, 0, KeyAction::release)), WatchResult::trapped);
  EXPECT_FALSE(link.pauseEndRequested.load());
  // A release ends the pause just as a press does, although outside a pause releases are ignored.
  for (const KeyEvent& other : {character('x'), character('x', 0, KeyAction::release), key(NamedKey::f5),
                                character('a', modifier::alt)}) {
    link.pauseEndRequested.store(false);
    EXPECT_EQ(sort(other), WatchResult::consumed);
    EXPECT_TRUE(link.pauseEndRequested.load());
  }
  // The keys that ended the pause are used up by it and do not turn up as typed input.
  EXPECT_TRUE(bufferEmpty());
}

TEST_F(WatchSteps, FullBufferDropsFurtherKeys) {
  for (std::uint32_t i = 0; i < TypeAheadRing::capacity; ++i) {
    ASSERT_EQ(sort(character(static_cast<char>('a' + i))), WatchResult::buffered);
  }
  // The ring takes exactly capacity keys. The newest is refused, and the loop below shows that it
  // pushed no older one out.
  EXPECT_EQ(sort(character('z')), WatchResult::bufferFull);
  for (std::uint32_t i = 0; i < TypeAheadRing::capacity; ++i) {
    EXPECT_TRUE(buffered({static_cast<std::uint8_t>('a' + i), 0}));
  }
  EXPECT_TRUE(bufferEmpty());
}

TEST(TypeAheadRing, OneWriterAndOneReaderKeepOrderAcrossThreads) {
  TypeAheadRing ring;
  constexpr int total = 200000;
  std::thread writer([&] {
    for (int i = 0; i < total;) {
      // push fails on a full ring and i then stays, so the same key is tried again. The pair
      // encodes i: 256 gives character 2 and extended code 1. It repeats only after 255 * 256
      // keys, so a lost, doubled or swapped key shows as a mismatch.
      if (ring.push({static_cast<std::uint8_t>(1 + i % 255), static_cast<std::uint8_t>(i / 255 % 256)})) ++i;
    }
  });
  int mismatches = 0;
  for (int i = 0; i < total;) {
    // An empty ring is no error here: i stays and the loop asks again.
    if (const auto key = ring.pop()) {
      if (key->character != 1 + i % 255 || key->extendedCode != i / 255 % 256) ++mismatches;
      ++i;
    }
  }
  writer.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(ring.pop().has_value());
}

}  // namespace
}  // namespace calcmeter
