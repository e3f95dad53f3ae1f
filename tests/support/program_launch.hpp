#pragma once
// Starting a program the build made. In a cross build the tests run under an emulator
// (qemu-user), and a program of the build's machine started from them needs that emulator in
// front of it: the host cannot run it on its own.
#include <string>
#include <vector>

namespace calcmeter::testing {

// The words to execute for path with arguments: the emulator first where path is a program
// of the build's machine and the build runs under one; path itself otherwise.
std::vector<std::string> launchWords(const std::string& path, const std::vector<std::string>& arguments);

// The same as one word of a shell command (for `sh -c "exec ..."`).
std::string shellLaunch(const std::string& path);

// True in a cross build whose tests run under an emulator.
bool runsUnderEmulator();

// Standard error without the emulator's own lines ("qemu: uncaught target signal ..."), which it
// writes when a program it runs dies of a signal.
std::string withoutEmulatorNotes(const std::string& errors);

}  // namespace calcmeter::testing
