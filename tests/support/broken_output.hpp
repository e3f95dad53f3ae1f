#pragma once
// A program run with a standard output that refuses what is written to it, as a user's shell
// can arrange: a full device, a closed descriptor, or a pipe whose reader has gone.
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace calcmeter::testing {

enum class BrokenOutput {
  fullDevice,         // > /dev/full: every write fails with ENOSPC
  closed,             // >&-: every write fails with EBADF
  pipeWithoutReader,  // | with the reader gone and SIGPIPE ignored: every write fails with EPIPE
};

const char* describe(BrokenOutput how);

// Runs the program with the standard output given, SIGPIPE ignored (as a parent may leave it),
// an empty environment and standard input from /dev/null; standard error is captured.
ChildResult runWithBrokenOutput(const std::string& path, const std::vector<std::string>& arguments, BrokenOutput how);

}  // namespace calcmeter::testing
