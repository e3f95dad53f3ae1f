// Text from outside the program reaches the user's terminal as text: a NO87 value holding
// escape sequences is shown in its visible form and commands nothing, neither the window
// title, nor the clipboard, nor the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/pty_program.hpp"
#include "support/virtual_terminal.hpp"

namespace calcmeter {
namespace {

using namespace std::chrono_literals;

TEST(OutsideText, No87EchoOnTheTerminalIsShownNotObeyed) {
  // A window title, a clipboard write, a clear, and a clear by the C1 CSI in UTF-8.
  const std::string value = "\x1b]0;owned\a\x1b]52;c;b3duZWQ=\a\x1b[2J\xc2\x9b""2J";
  const std::string shown = "^[]0;owned^G^[]52;c;b3duZWQ=^G^[[2J\\xc2\\x9b2J";
  testing::PtyOptions options;
  options.environment = {"NO87=" + value};
  testing::PtyProgram program(CALCMETER_EXECUTABLE, {}, options);
  // The idle loop's clock on the top row: the title screen is done and F10 armed.
  const auto idle = [&] {
    const std::string top = program.terminal().rowText(1);
    return top.find(" am ") != std::string::npos || top.find(" pm ") != std::string::npos;
  };
  ASSERT_TRUE(program.waitUntil(idle, 20s)) << program.written();

  // The echo comes first, in its visible form and its line end alone; the program's own
  // output follows it.
  const std::string& written = program.written();
  const std::string echo = written.substr(0, written.find("\x1b[?25l"));
  EXPECT_TRUE(echo.starts_with(shown)) << written;
  EXPECT_EQ(echo.find_first_not_of("\r\n", shown.size()), std::string::npos) << echo;
  // No operating system command anywhere: the title and the clipboard were not touched.
  EXPECT_EQ(written.find("\x1b]"), std::string::npos) << written;
  EXPECT_EQ(program.terminal().title(), "");

  // What the echo alone does to a terminal showing a line from before: that line stays, and
  // the echo shows as the line below it.
  testing::VirtualTerminal before;
  before.feed("a line from before\r\n");
  before.feed(echo);
  EXPECT_TRUE(before.rowText(1).starts_with("a line from before")) << before.rowText(1);
  EXPECT_TRUE(before.rowText(2).starts_with(shown)) << before.rowText(2);
  EXPECT_EQ(before.cursor().row, 3);
  EXPECT_EQ(before.title(), "");

  program.pressFunctionKey(10);
  EXPECT_EQ(program.finish(10s).exitCode, 0);
}

}  // namespace
}  // namespace calcmeter
