/*
 * Feeds terminal byte sequences to KeyDecoder and checks the keys that come out. The tables run
 * each row through expectTable and decodeAll, whole and byte by byte, for a given terminal family,
 * as the same bytes can mean different keys in different families. The later tests check repeats
 * and releases, when a lone ESC is settled, that garbage is skipped without losing the keys after
 * it, and that pending bytes stay below longestSequence. A call of flush stands for the ESC
 * timeout.
 */
#include "keys/decoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace calcmeter {
namespace {

using namespace std::string_view_literals;

// Only a view of the characters, with no copy: the string must live as long as the feed call that
// reads it.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// All keys the bytes decode to, with the ESC timeout passing at the end.
std::vector<KeyEvent> decodeAll(std::string_view input, TerminalFamily family, bool byteByByte = false) {
  KeyDecoder decoder(family);
  std::vector<KeyEvent> keys;
  auto sink = [&](const DecodeResult& r, std::span<const std::uint8_t>) {
    if (r.outcome == DecodeOutcome::key) keys.push_back(r.key);
  };
  if (byteByByte) {
    for (std::size_t i = 0; i < input.size(); ++i) decoder.feed(bytesOf(input.substr(i, 1)), sink);
  } else {
    decoder.feed(bytesOf(input), sink);
  }
  // Without this a trailing lone ESC, or a sequence cut short such as ESC [, would stay pending
  // and its key would be missing.
  decoder.flush(sink);
  return keys;
}

// What a key must decode to: its scan code and what pollKey would give for it (a character, or
// code 0 and an extended code).
struct Case {
  std::string_view bytes;
  int scanCode;
  int character;     // 0 for a key without character
  int extendedCode;  // with character 0
  std::uint8_t modifiers = 0xFF;  // 0xFF: not checked
};

constexpr Case chr(std::string_view bytes, int scan, int c) { return {bytes, scan, c, 0}; }
constexpr Case ext(std::string_view bytes, int scan, int e, std::uint8_t mods = 0xFF) { return {bytes, scan, 0, e, mods}; }

constexpr std::uint8_t S = modifier::shift, C = modifier::ctrl, A = modifier::alt;

void expectTable(const std::vector<Case>& table, TerminalFamily family) {
  for (const Case& c : table) {
    // Both ways must give the same single key, so a sequence has to survive being cut between
    // reads, and ESC with a key in a later feed is still Alt.
    for (const bool split : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "bytes \"" << ::testing::PrintToString(std::string(c.bytes))
                                        << (split ? "\" fed byte by byte" : "\""));
      const std::vector<KeyEvent> keys = decodeAll(c.bytes, family, split);
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys[0].scanCode, c.scanCode);
      EXPECT_EQ(keys[0].character, c.character);
      EXPECT_EQ(keys[0].extendedCode, c.extendedCode);
      if (c.modifiers != 0xFF) {
        EXPECT_EQ(keys[0].modifiers, c.modifiers);
      }
      EXPECT_EQ(keys[0].action, KeyAction::press);
    }
  }
}

// The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 6
// is Shift and Ctrl, and F1 yields 94, the Ctrl code, while 10 is Shift and Meta and counts as
// Shift. The zero byte needs the sv suffix, as a plain literal would end at it and give an empty
// view. ESC and a are two literals because the hex escape would take the a as another digit.
TEST(DecoderTable, XtermAndItsKin) {
  // xterm, VTE, Konsole, Alacritty, WezTerm and kitty in its legacy mode.
  expectTable(
      {
          ext("\x1bOP", 59, 59, 0), ext("\x1bOQ", 60, 60), ext("\x1bOR", 61, 61), ext("\x1bOS", 62, 62),
          ext("\x1b[15~", 63, 63), ext("\x1b[17~", 64, 64), ext("\x1b[18~", 65, 65), ext("\x1b[19~", 66, 66),
          ext("\x1b[20~", 67, 67), ext("\x1b[21~", 68, 68), ext("\x1b[23~", 87, 133), ext("\x1b[24~", 88, 134),
          // Modified: Shift 84.., Ctrl 94.., Alt 104..; Alt over Ctrl over Shift.
          ext("\x1b[1;2P", 59, 84, S), ext("\x1b[1;5Q", 60, 95, C), ext("\x1b[1;3R", 61, 106, A),
          ext("\x1b[1;2S", 62, 87, S), ext("\x1b[15;2~", 63, 88), ext("\x1b[21;5~", 68, 103),
          ext("\x1b[19;3~", 66, 111), ext("\x1b[23;2~", 87, 135), ext("\x1b[24;5~", 88, 138),
          ext("\x1b[24;3~", 88, 140), ext("\x1b[1;6P", 59, 94, S | C), ext("\x1b[1;7P", 59, 104, A | C),
          ext("\x1b[1;8Q", 60, 105), ext("\x1b[1;10P", 59, 84, S),  // Meta (8) is not the PC's
          // Konsole's modified F1 to F4, kitty's modified F3.
          ext("\x1bO2P", 59, 84, S), ext("\x1bO5S", 62, 97, C), ext("\x1b[13;2~", 61, 86), ext("\x1b[13~", 61, 61),
          // Cursor and editing keys, normal and application mode.
          ext("\x1b[A", 72, 72), ext("\x1b[B", 80, 80), ext("\x1b[C", 77, 77), ext("\x1b[D", 75, 75),
          ext("\x1bOA", 72, 72), ext("\x1bOD", 75, 75), ext("\x1b[1;5A", 72, 141), ext("\x1b[1;5B", 80, 145),
          ext("\x1b[1;5C", 77, 116), ext("\x1b[1;5D", 75, 115), ext("\x1b[1;3A", 72, 152), ext("\x1b[1;2A", 72, 72, S),
          ext("\x1b[H", 71, 71), ext("\x1b[F", 79, 79), ext("\x1bOH", 71, 71), ext("\x1b[1;5H", 71, 119),
          ext("\x1b[1;5F", 79, 117), ext("\x1b[2~", 82, 82), ext("\x1b[3~", 83, 83), ext("\x1b[5~", 73, 73),
          ext("\x1b[6~", 81, 81), ext("\x1b[5;5~", 73, 132), ext("\x1b[6;5~", 81, 118), ext("\x1b[3;3~", 83, 163),
          ext("\x1b[E", 76, 76), ext("\x1b[Z", 15, 15, S),
          // Plain bytes: Backspace sends 7F (PC code 8), Ctrl+Backspace 08 (PC code 127).
          chr("a", 30, 'a'), chr("A", 30, 'A'), chr("1", 2, '1'), chr("!", 2, '!'), chr(" ", 57, ' '),
          chr("\r", 28, 13), chr("\t", 15, 9), chr("\x7f", 14, 8), chr("\x08", 14, 127), chr("\n", 28, 10),
          chr("\x03", 46, 3), chr("\x01", 30, 1), chr("\x1a", 44, 26), chr("\x1c", 43, 28), chr("\x1e", 7, 30),
          ext("\x00"sv, 3, 3, C),
          // Escape after the timeout; ESC and a key in one read is Alt with that key.
          chr("\x1b", 1, 27), ext("\x1b" "a", 30, 30, A), ext("\x1b" "Z", 44, 44), ext("\x1b" "1", 2, 120),
          ext("\x1b" "0", 11, 129), ext("\x1b" "-", 12, 130), ext("\x1b" "=", 13, 131), ext("\x1b\r", 28, 28),
          ext("\x1b\x7f", 14, 14), ext("\x1b\x1b", 1, 1, A), ext("\x1b[", 26, 26, A), ext("\x1bO", 24, 24, A),
          // UTF-8 mapped to code page 437.
          chr("\xc3\xa9", 0, 130), chr("\xc3\x87", 0, 128), chr("\xe2\x96\x91", 0, 176), chr("\xe2\x95\x90", 0, 205),
          chr("\xc2\xa0", 0, 255), chr("\xcf\x80", 0, 227),
      },
      TerminalFamily::xtermLike);
}

// The form is key code, modifiers, then u, with modifiers again 1 plus the bits: 97;5 is Ctrl with
// a, giving character 1, and 69 is 1 + 4 + 64. The modifyOtherKeys row has the modifiers before
// the key code.
TEST(DecoderTable, KittyKeyboardProtocol) {
  expectTable(
      {
          chr("\x1b[27u", 1, 27), chr("\x1b[97;5u", 30, 1), ext("\x1b[97;3u", 30, 30, A), chr("\x1b[99;5u", 46, 3),
          chr("\x1b[99;69u", 46, 3),  // Caps Lock state (64) is no modifier
          chr("\x1b[97;2u", 30, 'A'), ext("\x1b[9;2u", 15, 15), ext("\x1b[13;3u", 28, 28), chr("\x1b[13u", 28, 13),
          chr("\x1b[127u", 14, 8), ext("\x1b[57361;5u", 55, 114), ext("\x1b[57419u", 72, 72),
          chr("\x1b[233u", 0, 130), ext("\x1b[1;5P", 59, 94), ext("\x1b[1;1:1Q", 60, 60),
          chr("\x1b[27;5;97~", 30, 1),  // xterm's modifyOtherKeys form of Ctrl+a
      },
      TerminalFamily::xtermLike);
}

// Home and End come as 1~ and 4~ here, in place of xterm's H and F, and the xterm family must take
// both.
TEST(DecoderTable, TmuxAndScreen) {
  expectTable({ext("\x1b[1~", 71, 71), ext("\x1b[4~", 79, 79), ext("\x1b[1;2P", 59, 84), ext("\x1b[1;5S", 62, 97),
               ext("\x1bOP", 59, 59), ext("\x1b[23~", 87, 133), ext("\x1b[24~", 88, 134)},
              TerminalFamily::xtermLike);
}

// 23~ is F11 in the xterm table but Shift+F1 here, with scan code 59 and code 84, so the family
// has to be known. The numbers have gaps: 26 is Shift+F4, 28 is Shift+F5, 31 is Shift+F7.
TEST(DecoderTable, LinuxConsole) {
  expectTable(
      {
          ext("\x1b[[A", 59, 59), ext("\x1b[[B", 60, 60), ext("\x1b[[C", 61, 61), ext("\x1b[[D", 62, 62),
          ext("\x1b[[E", 63, 63), ext("\x1b[17~", 64, 64), ext("\x1b[21~", 68, 68),
          // Shift+F1 to F10 arrive as F11 to F20.
          ext("\x1b[23~", 59, 84, S), ext("\x1b[24~", 60, 85), ext("\x1b[25~", 61, 86), ext("\x1b[26~", 62, 87),
          ext("\x1b[28~", 63, 88), ext("\x1b[29~", 64, 89), ext("\x1b[31~", 65, 90), ext("\x1b[34~", 68, 93),
          ext("\x1b[A", 72, 72), ext("\x1b[1~", 71, 71), ext("\x1b[4~", 79, 79), ext("\x1b[3~", 83, 83),
          ext("\x1b\t", 15, 15), chr("\x7f", 14, 8),
      },
      TerminalFamily::linuxConsole);
}

// The last byte carries the modifiers: $ is Shift, ^ Ctrl, @ both. 24~ already means Shift+F2, so
// 24^ adds Ctrl and yields 95, the Ctrl code, whereas 23$ is read as Shift+F11, 135. Small letters
// mark cursor keys, with Shift after ESC [ and Ctrl after ESC O. One more ESC in front is Alt.
TEST(DecoderTable, Rxvt) {
  expectTable(
      {
          ext("\x1b[11~", 59, 59), ext("\x1b[12~", 60, 60), ext("\x1b[14~", 62, 62), ext("\x1b[15~", 63, 63),
          ext("\x1b[23~", 59, 84), ext("\x1b[34~", 68, 93), ext("\x1b[23$", 87, 135, S), ext("\x1b[24$", 88, 136),
          ext("\x1b[11^", 59, 94, C), ext("\x1b[24^", 60, 95, S | C), ext("\x1b[12@", 60, 95, S | C),
          ext("\x1b[7~", 71, 71), ext("\x1b[8~", 79, 79), ext("\x1b[7^", 71, 119), ext("\x1b[8$", 79, 79, S),
          ext("\x1b[a", 72, 72, S), ext("\x1bOa", 72, 141, C), ext("\x1bOd", 75, 115),
          ext("\x1b\x1b[A", 72, 152, A), ext("\x1b\x1b[11~", 59, 104, A), ext("\x1b\x1bOP", 59, 104),
      },
      TerminalFamily::rxvt);
}

TEST(DecoderTable, TermNamesTheFamily) {
  EXPECT_EQ(terminalFamilyOf("linux"), TerminalFamily::linuxConsole);
  EXPECT_EQ(terminalFamilyOf("rxvt-unicode-256color"), TerminalFamily::rxvt);
  for (const char* term : {"xterm-256color", "xterm-kitty", "tmux-256color", "screen", "alacritty", ""}) {
    EXPECT_EQ(terminalFamilyOf(term), TerminalFamily::xtermLike) << term;
  }
}

TEST(Decoder, KeyboardProtocolReportsRepeatsAndReleases) {
  // The number after the colon is the event: 2 repeat, 3 release. The last sequence, 13;2:3~, also
  // has Shift and is F3 by its number 13.
  const auto keys = decodeAll("\x1b[1;1:2P\x1b[1;1:3P\x1b[97;1:3u\x1b[13;2:3~", TerminalFamily::xtermLike);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].action, KeyAction::repeat);
  EXPECT_EQ(keys[0].scanCode, 59);
  EXPECT_EQ(keys[1].action, KeyAction::release);
  EXPECT_EQ(keys[2].action, KeyAction::release);
  // A release still carries its character, so whoever reads keys has to look at the action before
  // taking it as typed.
  EXPECT_EQ(keys[2].character, 'a');
  EXPECT_EQ(keys[3].action, KeyAction::release);
  EXPECT_EQ(keys[3].scanCode, 61);
}

TEST(Decoder, PauseKeyIsCtrlNumLockAndCtrlPauseIsBreak) {
  const auto keys = decodeAll("\x1b[57362u\x1b[57362;5u", TerminalFamily::xtermLike);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].scanCode, 69);
  // The bytes carry no modifier; Ctrl comes from the translation, as a PC keyboard reports Pause
  // as Ctrl+Num Lock.
  EXPECT_TRUE(keys[0].has(modifier::ctrl));
  EXPECT_FALSE(keys[0].yieldsCode());
  EXPECT_EQ(keys[1].scanCode, 70);
  EXPECT_FALSE(keys[1].yieldsCode());
}

TEST(Decoder, EscapeWaitsForTheTimeoutOnlyWhenNothingFollows) {
  KeyDecoder decoder(TerminalFamily::xtermLike);
  std::vector<KeyEvent> keys;
  auto sink = [&](const DecodeResult& r, std::span<const std::uint8_t>) {
    if (r.outcome == DecodeOutcome::key) keys.push_back(r.key);
  };
  decoder.feed(bytesOf("\x1b"), sink);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.hasPending());
  decoder.feed(bytesOf("x"), sink);  // before the timeout: Alt+X
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].extendedCode, 45);
  decoder.feed(bytesOf("\x1b"), sink);
  decoder.flush(sink);  // the timeout: Escape
  decoder.feed(bytesOf("x"), sink);
  // The count runs on: Alt+X from before, Escape, and a plain x, which the flush keeps from
  // joining the ESC.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].character, 27);
  EXPECT_EQ(keys[2].character, 'x');
  EXPECT_FALSE(decoder.hasPending());
}

TEST(Decoder, SkipsWhatIsNoKeyWithoutSwallowingWhatFollows) {
  struct Garbage {
    std::string_view bytes;
    std::string_view keysAfter;  // the characters that must come out
  };
  // The cursor report ends in the same R as a modified F3, but F3 has 1 as its first number, not
  // 12. The carriage return that cuts a sequence comes out as a key of its own.
  for (const Garbage& g : {
           Garbage{"\x1b[99~x", "x"},               // unknown key number
           Garbage{"\x1b[?1u\x1b[?62;22cx", "x"},   // terminal replies
           Garbage{"\x1b[12;40Rx", "x"},            // a cursor report, not F3
           Garbage{"\x1b[12\rx", "\rx"},            // cut by a control byte
           Garbage{"\x1b[<0;1;1Mx", "x"},           // mouse report
           Garbage{"\x1b[1;5\x1b[Ay", "y"},         // a sequence cut by the next one
           Garbage{"\xe2\x82\xac" "x", "x"},        // the euro sign: not in the code page
           Garbage{"\xff\xc3x", "x"},               // broken UTF-8
           Garbage{"\x1b[200~ab\x1b[201~", "ab"},   // paste brackets
       }) {
    std::string out;
    std::vector<KeyEvent> keys = decodeAll(g.bytes, TerminalFamily::xtermLike);
    for (const KeyEvent& k : keys) {
      if (k.character != 0) out += static_cast<char>(k.character);
    }
    // The cut "ESC [ 1 ; 5" may not yield a key, but the Up that follows must.
    if (g.bytes.starts_with("\x1b[1;5\x1b")) {
      ASSERT_GE(keys.size(), 2u) << ::testing::PrintToString(std::string(g.bytes));
      // The last key is the y, so Up is the one before it, whatever the cut sequence gave ahead of
      // them.
      EXPECT_EQ(keys[keys.size() - 2].scanCode, 72);
    }
    EXPECT_EQ(out, g.keysAfter) << ::testing::PrintToString(std::string(g.bytes));
  }
}

TEST(Decoder, OverlongSequenceIsBoundedAndDropped) {
  KeyDecoder decoder(TerminalFamily::xtermLike);
  std::vector<KeyEvent> keys;
  auto sink = [&](const DecodeResult& r, std::span<const std::uint8_t>) {
    if (r.outcome == DecodeOutcome::key) keys.push_back(r.key);
  };
  decoder.feed(bytesOf("\x1b["), sink);
  for (int i = 0; i < 1000; ++i) {
    // A semicolon never completes a sequence, so nothing but the decoder's own limit keeps the
    // pending bytes from growing to 1002.
    decoder.feed(bytesOf(";"), sink);
    ASSERT_LT(decoder.pendingBytes(), longestSequence);
  }
  decoder.flush(sink);
  decoder.feed(bytesOf("\x1bOQ"), sink);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().scanCode, 60);
}

// Random bytes rich in sequence material, cut at random places: whatever they decode to, the
// decoder stays bounded and the ordinary keys typed after them come out exactly, in order.
TEST(Decoder, GarbageNeverDisturbsTheKeysAfterIt) {
  // A fixed seed and plain remainders repeat the same rounds on each run; the standard fixes
  // mt19937's output but not that of its distributions.
  std::mt19937 random(20261223);
  // ESC, [, O and ; are repeated so that they are drawn more often; the bytes from 80 up make
  // stray or incomplete UTF-8.
  const std::string alphabet = std::string("\x1b\x1b\x1b[[[OOO;;;:0123456789~u$^@PQRSABCDHFZaq?<>c\r\x7f\x03\x80\xc3\xe2\xff");
  for (int round = 0; round < 3000; ++round) {
    const auto family = static_cast<TerminalFamily>(round % 3);
    KeyDecoder decoder(family);
    std::vector<KeyEvent> keys;
    auto sink = [&](const DecodeResult& r, std::span<const std::uint8_t> b) {
      ASSERT_GE(r.length, 1u);
      ASSERT_EQ(r.length, b.size());
      if (r.outcome == DecodeOutcome::key) keys.push_back(r.key);
    };
    std::string garbage;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) garbage += alphabet[random() % alphabet.size()];
    for (std::size_t at = 0; at < garbage.size();) {
      const std::size_t chunk = 1 + random() % 8;
      decoder.feed(bytesOf(std::string_view(garbage).substr(at, chunk)), sink);
      ASSERT_LT(decoder.pendingBytes(), longestSequence);
      at += chunk;
    }
    // Settles what is still pending; otherwise a trailing ESC would take the o and make it Alt+O.
    decoder.flush(sink);
    const std::size_t before = keys.size();
    decoder.feed(bytesOf("ok\x1b[1;2Q"), sink);
    decoder.flush(sink);
    // Guards the indexing below; the three keys are o, k and Shift+F2, whose code is 85.
    ASSERT_EQ(keys.size(), before + 3) << ::testing::PrintToString(garbage);
    EXPECT_EQ(keys[before].character, 'o');
    EXPECT_EQ(keys[before + 1].character, 'k');
    EXPECT_EQ(keys[before + 2].extendedCode, 85);
  }
}

}  // namespace
}  // namespace calcmeter
