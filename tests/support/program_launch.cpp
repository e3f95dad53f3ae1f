#include "support/program_launch.hpp"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace calcmeter::testing {
namespace {

#if defined(__aarch64__)
constexpr int ownMachine = EM_AARCH64;
#elif defined(__x86_64__)
constexpr int ownMachine = EM_X86_64;
#else
constexpr int ownMachine = EM_NONE;
#endif

// The emulator the build runs its tests under, as words; none in a native build.
std::vector<std::string> emulator() {
  std::istringstream words(CALCMETER_TEST_EMULATOR);
  std::vector<std::string> all;
  for (std::string word; words >> word;) all.push_back(word);
  return all;
}

// A program of the build's machine: an ELF file whose machine is this test's own. A script or a
// host program (/bin/sh) runs as it is.
bool ofOwnMachine(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[EI_NIDENT + 4] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  if (std::memcmp(header, ELFMAG, SELFMAG) != 0) return false;
  const int machine = header[EI_NIDENT + 2] | (header[EI_NIDENT + 3] << 8);  // e_machine, little-endian
  return machine == ownMachine;
}

}  // namespace

std::vector<std::string> launchWords(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  if (ofOwnMachine(path)) words = emulator();
  words.push_back(path);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

bool runsUnderEmulator() { return !emulator().empty(); }

std::string withoutEmulatorNotes(const std::string& errors) {
  if (!runsUnderEmulator()) return errors;
  // The note follows whatever the program wrote last, on the same line.
  constexpr std::string_view note = "qemu: uncaught target signal ";
  std::string kept = errors;
  for (std::size_t at; (at = kept.find(note)) != std::string::npos;) {
    const std::size_t end = kept.find('\n', at);
    kept.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return kept;
}

std::string shellLaunch(const std::string& path) {
  std::string command;
  for (const std::string& word : launchWords(path, {})) command += (command.empty() ? "" : " ") + word;
  return command;
}

}  // namespace calcmeter::testing
