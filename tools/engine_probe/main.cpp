// engine-probe: runs engine operations from text lines on standard input, one answer per line.
//   engine-probe [--path x87|soft] < lines
#include <cstring>
#include <iostream>
#include <string_view>

#include "float/engine.hpp"
#include "float/soft_path.hpp"
#include "float/x87_path.hpp"
#include "tools/engine_probe/probe.hpp"

namespace {

// Returns the exit status for a bad command line, 2, which differs from the 1 given when the
// coprocessor is absent.
int usage() {
  std::cerr << "usage: engine-probe [--path x87|soft]\n"
               "reads lines 'OP ARG...' (ARG as 20 hex digits) and answers each with one line\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace calcmeter;
  std::string_view path = "x87";
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // A final --path with no value after it fails this test and ends in usage. When the option is
    // repeated, the last one wins.
    if (word == "--path" && i + 1 < argc) {
      path = argv[++i];
    } else {
      return usage();
    }
  }
  std::ios::sync_with_stdio(false);
#ifdef CALCMETER_HAS_X87
  // In a build without CALCMETER_HAS_X87 this branch is gone, so x87, also the default, falls
  // through to usage.
  if (path == "x87") {
    if (!enginePathAvailable(EnginePath::coprocessor)) {
      std::cerr << "engine-probe: this machine has no x87 unit\n";
      return 1;
    }
    // The path is prepared and the engine reset before the first operation runs.
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
    probe::runProbe<X87Path>(std::cin, std::cout);
    stopEngine();
    return 0;
  }
#endif
  if (path == "soft") {
    prepareEnginePath(EnginePath::emulation);
    resetEngine();
    probe::runProbe<SoftPath>(std::cin, std::cout);
    stopEngine();
    return 0;
  }
  return usage();
}
