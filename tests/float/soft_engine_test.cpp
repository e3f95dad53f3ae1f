// The emulation path as the program and the probe reach it: NO87 selects it and a start no
// longer ends with R6002; engine-probe --path soft answers as the unit does; and the path's object
// code holds no floating-point instruction and no call that allocates memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "float/engine.hpp"
#include "support/child_process.hpp"
#include "tests/float/soft_cases.hpp"

namespace calcmeter {
namespace {

using testing::runInChild;
using testing::runProgram;

TEST(SoftEngine, No87SelectsTheEmulationPath) {
  EXPECT_TRUE(enginePathAvailable(EnginePath::emulation));
  const auto chosen = runInChild([] {
    setenv("NO87", "OFF", 1);
    startEngine();
    resetEngine();
    std::fputs(enginePath() == EnginePath::emulation ? "emulation" : "coprocessor", stderr);
    stopEngine();
  });
  EXPECT_EQ(chosen.exitCode, 0);
  EXPECT_EQ(chosen.errors, "emulation");
  EXPECT_EQ(chosen.output, "OFF\r\n");

  // The whole program starts and ends normally on the emulation path.
  const auto program = runProgram(CALCMETER_EXECUTABLE, {}, {"NO87="});
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_EQ(program.output.find("R6002"), std::string::npos) << program.output;
}

#if defined(__x86_64__)
TEST(SoftEngine, ProbeAnswersAsTheUnitDoes) {
  testing::OperandSource source(7);
  std::string lines;
  const char* binary[] = {"add", "sub", "mul", "div", "fprem", "fscale", "cmp", "fyl2x", "pow"};
  const char* unary[] = {"sqrt", "floor", "frndint", "round", "single", "double", "ln", "f2xm1"};
  for (int i = 0; i < 300; ++i) {
    lines += std::string(binary[i % 9]) + ' ' + toHex(source.finite()) + ' ' + toHex(source.finite()) + '\n';
    // F2XM1 is defined for |x| <= 1 only.
    lines += std::string(unary[i % 8]) + ' ' + toHex(source.within(16380, i % 8 == 7 ? 16382 : 16386)) + '\n';
  }
  lines += "div 3fff8000000000000000 00000000000000000000\nsqrt bfff8000000000000000\nbogus\n";
  const auto unit = runProgram(CALCMETER_ENGINE_PROBE, {"--path", "x87"}, {}, lines);
  const auto soft = runProgram(CALCMETER_ENGINE_PROBE, {"--path", "soft"}, {}, lines);
  ASSERT_EQ(soft.exitCode, 0) << soft.errors;
  // Line by line; fyl2x, f2xm1, ln and pow may differ in their last places, so only the exact
  // operations and the errors are compared.
  std::istringstream in(lines), a(unit.output), b(soft.output);
  std::string line, x, y;
  int compared = 0;
  while (std::getline(in, line) && std::getline(a, x) && std::getline(b, y)) {
    const bool inexact = line.rfind("fyl2x", 0) == 0 || line.rfind("f2xm1", 0) == 0 || line.rfind("ln ", 0) == 0 ||
                         line.rfind("pow", 0) == 0;
    if (inexact && x.rfind("error", 0) != 0) {
      EXPECT_EQ(x.substr(0, 14), y.substr(0, 14)) << line;  // the sign, exponent and top of the significand
      continue;
    }
    EXPECT_EQ(x, y) << line;
    ++compared;
  }
  EXPECT_TRUE(in.eof() || !std::getline(in, line)) << "the answers stopped early";
  EXPECT_EQ(y, "invalid: unknown operation");
  EXPECT_GT(compared, 300);
}
#endif

std::vector<std::string> softObjects() {
  std::vector<std::string> paths;
  std::istringstream list(CALCMETER_SOFT_OBJECTS);
  std::string path;
  while (std::getline(list, path, ':')) paths.push_back(path);
  return paths;
}

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Instruction lines of a disassembly that use the floating-point unit or the vector registers:
// x87 mnemonics begin with f, SSE and AVX floating-point ones end in ss/sd/ps/pd or convert.
std::vector<std::string> floatingPointLines(const std::string& disassembly) {
  static const std::regex registers(R"(%(x|y|z)mm\d|%st\b|%st\()");
  static const std::regex mnemonic(R"(^\s*(f[a-z0-9]+|v[a-z0-9]+|[a-z]*cvt[a-z0-9]*|[a-z]+(ss|sd|ps|pd))\b)");
  std::vector<std::string> found;
  std::istringstream in(disassembly);
  std::string line;
  while (std::getline(in, line)) {
    // "  addr:\tinstruction" (the raw bytes are not shown)
    const auto colon = line.find(':');
    const auto tab = line.find('\t');
    if (colon == std::string::npos || tab == std::string::npos || tab < colon) continue;
    const std::string instruction = line.substr(tab + 1);
    if (std::regex_search(instruction, registers) || std::regex_search(instruction, mnemonic)) found.push_back(line);
  }
  return found;
}

TEST(SoftEngine, ObjectCodeHasNoFloatingPointInstructions) {
  const auto objects = softObjects();
  ASSERT_GE(objects.size(), 7U);
  for (const std::string& object : objects) {
    const std::string disassembly = commandOutput("objdump -d --no-show-raw-insn '" + object + "' 2>&1");
    ASSERT_NE(disassembly.find("file format"), std::string::npos) << disassembly;
    const auto found = floatingPointLines(disassembly);
    EXPECT_TRUE(found.empty()) << object << ":\n" << (found.empty() ? "" : found.front());
    // No allocation either: no object of the path refers to an allocation function.
    const std::string undefined = commandOutput("nm -u '" + object + "'");
    EXPECT_EQ(std::regex_search(undefined, std::regex(R"(\b(malloc|calloc|realloc|_Znwm|_Znam|_ZnwmSt|aligned_alloc)\b)")),
              false)
        << object << " refers to an allocator:\n" << undefined;
  }
#if defined(__x86_64__)
  // The check itself finds what it looks for: the probe, which holds the x87 path, is full of it.
  EXPECT_FALSE(floatingPointLines(commandOutput(std::string("objdump -d --no-show-raw-insn ") + CALCMETER_ENGINE_PROBE)).empty());
#endif
}

}  // namespace
}  // namespace calcmeter
