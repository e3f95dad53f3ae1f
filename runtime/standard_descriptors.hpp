#pragma once
// Standard input, output and error that the process was started without (`calcmeter <&-`).

namespace calcmeter {

// Puts /dev/null on each of descriptors 0 to 2 that is closed, so that no descriptor opened
// later (the terminal's, a wake-up pipe's, a library's) becomes one of them and is read, written
// or replaced as a standard one. Called first, before anything opens a descriptor; ends the
// program when /dev/null cannot be opened.
void fillClosedStandardDescriptors();

// Whether descriptor fd (0 to 2) was closed when fillClosedStandardDescriptors ran.
bool closedAtStart(int fd);

}  // namespace calcmeter
