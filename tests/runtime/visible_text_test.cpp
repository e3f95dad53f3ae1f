// Outside text in the form a terminal shows and never obeys: every control written out, every
// ordinary character as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/visible_text.hpp"

namespace calcmeter {
namespace {

using namespace std::string_view_literals;

TEST(VisibleText, ControlsAreWrittenOutAndOrdinaryTextKept) {
  const struct {
    std::string_view text;
    TerminalEncoding encoding;
    std::string_view shown;
  } cases[] = {
      // Ordinary text on either terminal, as it was.
      {"OFF", TerminalEncoding::utf8, "OFF"},
      {"OFF", TerminalEncoding::eightBit, "OFF"},
      {"  ^[ and \\x1b as typed ", TerminalEncoding::utf8, "  ^[ and \\x1b as typed "},
      // C0 controls and DEL in caret notation: a title, a clipboard write, a clear.
      {"\x1b]0;title\a\x1b]52;c;b3duZWQ=\a\x1b[2J", TerminalEncoding::utf8, "^[]0;title^G^[]52;c;b3duZWQ=^G^[[2J"},
      {"\x1b[2J", TerminalEncoding::eightBit, "^[[2J"},
      {"a\tb\r\nc\x7f"sv, TerminalEncoding::utf8, "a^Ib^M^Jc^?"},
      {"\0\x01\x1f"sv, TerminalEncoding::eightBit, "^@^A^_"},
      // On a UTF-8 terminal: its characters kept, the C1 controls U+0080 to U+009F and every
      // byte outside a character (a lone C1 byte, an overlong escape, a surrogate, a cut-off
      // character) as hexadecimal escapes.
      {"é € Û \xf0\x9f\x98\x80 \xc2\xa0", TerminalEncoding::utf8, "é € Û \xf0\x9f\x98\x80 \xc2\xa0"},
      {"\xc2\x9b""2J\xc2\x80\xc2\x9f", TerminalEncoding::utf8, "\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f"},
      {"\x9b""2J", TerminalEncoding::utf8, "\\x9b2J"},
      {"\xc0\x9b\xe0\x80\x9b", TerminalEncoding::utf8, "\\xc0\\x9b\\xe0\\x80\\x9b"},
      {"\xed\xa0\x80\xf4\x90\x80\x80\xff", TerminalEncoding::utf8, "\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\\xff"},
      {"x\xe2\x82", TerminalEncoding::utf8, "x\\xe2\\x82"},
      // On an eight-bit terminal every byte 0x80 to 0x9F is a C1 control, inside UTF-8 or not;
      // 0xA0 to 0xFF are its printable Latin characters (\xe9 is é in Latin-1).
      {"\x9b""2J\xe9", TerminalEncoding::eightBit, "\\x9b2J\xe9"},
      {"\xc2\x9b\xc3\x9b", TerminalEncoding::eightBit, "\xc2\\x9b\xc3\\x9b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visibleText(c.text, c.encoding), c.shown)
        << (c.encoding == TerminalEncoding::utf8 ? "utf8: " : "eight-bit: ") << c.text;
  }
}

TEST(VisibleText, TheLocaleSaysWhichTerminalItIs) {
  const char* saved = std::getenv("LC_ALL");
  const std::string before = saved ? saved : "";
  const auto shownWith = [](const char* lcAll) {
    setenv("LC_ALL", lcAll, 1);
    return visibleText("\xc2\x9b");
  };
  EXPECT_EQ(shownWith("C.UTF-8"), "\\xc2\\x9b");
  EXPECT_EQ(shownWith("C"), "\xc2\\x9b");
  if (saved) {
    setenv("LC_ALL", before.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace calcmeter
