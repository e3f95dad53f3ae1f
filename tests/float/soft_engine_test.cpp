// The emulation path as the program and the probe reach it: NO87 selects it and a start no
// longer ends with R6002; engine-probe --path soft answers as the unit does; and the path's object
// code holds no floating-point instruction and no call that allocates memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "float/engine.hpp"
#include "support/child_process.hpp"
#include "float/operand_source.hpp"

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

  // The whole program gets past the engine's start on the emulation path; without a terminal
  // it then ends at the console's start.
  const auto program = runProgram(CALCMETER_EXECUTABLE, {}, {"NO87="});
  EXPECT_EQ(program.exitCode, 1);
  EXPECT_EQ(program.output.find("R6002"), std::string::npos) << program.output;
}

#if defined(__x86_64__)
TEST(SoftEngine, ProbeAnswersAsTheUnitDoes) {
  OperandSource source(7);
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

// Whether one instruction ("mnemonic operands") uses the floating-point unit or the vector
// registers: x87 mnemonics begin with f, AVX ones with v; SSE floating-point ones end in ss, sd,
// ps or pd or convert; and any use of an xmm, ymm, zmm or x87 register counts.
bool usesFloatingPoint(const std::string& instruction) {
  for (const char* reg : {"%xmm", "%ymm", "%zmm", "%st"}) {
    if (instruction.find(reg) != std::string::npos) return true;
  }
  std::istringstream words(instruction);
  std::string mnemonic;
  words >> mnemonic;
  const auto endsWith = [&](const char* tail) {
    const std::string t = tail;
    return mnemonic.size() > t.size() + 1 && mnemonic.compare(mnemonic.size() - t.size(), t.size(), t) == 0;
  };
  return !mnemonic.empty() && (mnemonic[0] == 'f' || mnemonic[0] == 'v' || mnemonic.find("cvt") != std::string::npos ||
                               endsWith("ss") || endsWith("sd") || endsWith("ps") || endsWith("pd"));
}

// The instruction lines of a disassembly that use floating point.
std::vector<std::string> floatingPointLines(const std::string& disassembly) {
  std::vector<std::string> found;
  std::istringstream in(disassembly);
  std::string line;
  while (std::getline(in, line)) {
    // "  addr:\tinstruction" (the raw bytes are not shown)
    const auto colon = line.find(':');
    const auto tab = line.find('\t');
    if (colon == std::string::npos || tab == std::string::npos || tab < colon) continue;
    if (usesFloatingPoint(line.substr(tab + 1))) found.push_back(line);
  }
  return found;
}

// The undefined symbols an object refers to that allocate memory.
std::vector<std::string> allocatorReferences(const std::string& undefinedSymbols) {
  static const char* allocators[] = {"malloc", "calloc", "realloc", "aligned_alloc", "_Znwm", "_Znam", "_ZnwmSt11align_val_t"};
  std::vector<std::string> found;
  std::istringstream in(undefinedSymbols);
  std::string kind, name;
  while (in >> kind >> name) {
    for (const char* allocator : allocators) {
      if (name == allocator) found.push_back(name);
    }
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
    const auto allocators = allocatorReferences(commandOutput("nm -u '" + object + "'"));
    EXPECT_TRUE(allocators.empty()) << object << " refers to " << (allocators.empty() ? "" : allocators.front());
  }
  // Each rule of the check finds what it looks for.
  EXPECT_TRUE(usesFloatingPoint("fldt   0x10(%rsp)"));
  EXPECT_TRUE(usesFloatingPoint("addsd  %xmm1,%xmm0"));
  EXPECT_TRUE(usesFloatingPoint("cvtsi2sd %rax,%xmm0"));
  EXPECT_TRUE(usesFloatingPoint("vmulpd %ymm2,%ymm1,%ymm0"));
  EXPECT_FALSE(usesFloatingPoint("mov    %rsp,%rbp"));
  EXPECT_FALSE(usesFloatingPoint("movsl  %ds:(%rsi),%es:(%rdi)"));
  EXPECT_EQ(allocatorReferences("                 U _Znwm\n                 U memcpy\n").size(), 1U);
#if defined(__x86_64__)
  // And on real code: the probe, which holds the x87 path, is full of it.
  EXPECT_FALSE(floatingPointLines(commandOutput(std::string("objdump -d --no-show-raw-insn ") + CALCMETER_ENGINE_PROBE)).empty());
#endif
}

}  // namespace
}  // namespace calcmeter
