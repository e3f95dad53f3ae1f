/*
 * Cuts an input line into words at runs of spaces, tabs and carriage returns, so lines ending in
 * CRLF split like those ending in LF.
 */
#include "tools/engine_probe/probe.hpp"

namespace calcmeter::probe {

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", at);
    // Only separators remain, so trailing blanks add no empty word.
    if (start == std::string_view::npos) break;
    const std::size_t end = line.find_first_of(" \t\r", start);
    words.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

}  // namespace calcmeter::probe
