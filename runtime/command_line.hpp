#pragma once
// The two questions a user may ask from the shell before the screen starts: --help (or -h)
// and --version. Every other argument is ignored, as the program has always done.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace calcmeter {

// The answer the first --help, -h or --version among the arguments asks for; nothing for any
// other command line.
std::optional<std::string> commandLineAnswer(std::span<char* const> arguments);

// Writes the answer to standard output: exit code 0, or 1 when standard output refused it.
int giveCommandLineAnswer(std::string_view answer);

}  // namespace calcmeter
