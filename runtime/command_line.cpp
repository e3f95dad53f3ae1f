/*
 * Scans the arguments from left to right and builds the whole reply as a string, so that finding
 * an answer and writing it stay separate steps. The caller takes the second step only when the
 * first returned a string, and uses its result as the exit code.
 */
#include "runtime/command_line.hpp"

#include "runtime/standard_output_answer.hpp"
#include "runtime/version.hpp"

namespace calcmeter {
namespace {

constexpr std::string_view usage =
    "Usage: calcmeter [-h | --help | --version]\n"
    "A full-screen benchmark of floating-point speed on an 80 x 25 colour text screen.\n"
    "\n"
    "Keys:\n"
    "  F1      run the benchmark (once per title screen; F2 and the space bar for the next)\n"
    "  F2      the information page; the space bar leaves it\n"
    "  F10     quit, leaving the screen as it is (Ctrl+C, q and Esc do not quit)\n"
    "  Ctrl+S  pause until a key other than F1, F2, F10 (those act after the pause)\n"
    "  Ctrl+P  printer echo to lp on or off\n"
    "\n"
    "Environment:\n"
    "  NO87    when set, even empty, the arithmetic runs on the software emulation of the\n"
    "          x87 unit, for comparison: NO87=OFF calcmeter; unset NO87 to use the unit again\n"
    "\n"
    "Exit codes: 0 after F10, 255 after a run-time error, 128+N after a termination\n"
    "request (SIGTERM, SIGINT, SIGQUIT, SIGHUP), 1 without a terminal or when something\n"
    "needed at start cannot be had; other signals end it as they would any program.\n"
    "\n"
    "The manual: man calcmeter. Figures for today's machines: calcmeter-measure.\n";

}  // namespace

std::optional<std::string> commandLineAnswer(std::span<char* const> arguments) {
  for (const char* argument : arguments) {
    // An argv array ends in a null pointer, and building a string_view from one is undefined
    // behaviour, so the scan stops there.
    if (argument == nullptr) break;
    const std::string_view word = argument;
    // Words must match whole and in case: "--help=x" or "-H" is passed over, and "--version
    // --help" gives the version.
    if (word == "--help" || word == "-h") return std::string(usage);
    if (word == "--version") return "calcmeter " + std::string(productVersion) + "\n";
  }
  return std::nullopt;
}

int giveCommandLineAnswer(std::string_view answer) { return answerOnStandardOutput("calcmeter", answer) ? 0 : 1; }

}  // namespace calcmeter
