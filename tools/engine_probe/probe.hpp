/*
 * Reads operations line by line and runs them on the arithmetic path chosen as a template
 * argument. runProbe passes each line to answerLine, which splits it, finds the operation in a
 * table, parses the operands and calls the table's function. That function converts the operands
 * to the path's own type and formats the result as text. Malformed lines get an answer starting
 * with "invalid", and run-time errors are caught, so later lines are still processed.
 */
#pragma once
// The engine probe: one engine operation per text line, "OP ARG...", answered with one line.
// Values are 20 hex digits in the Extended layout; a run-time error answers "error N".
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "float/engine.hpp"
#include "float/comparison.hpp"
#include "float/extended.hpp"
#include "runtime/error_landing.hpp"

namespace calcmeter::probe {

// The words are views into line, so the text behind it must outlive them.
std::vector<std::string_view> splitWords(std::string_view line);

// Path supplies the Real type, the conversions to and from Extended, and the arithmetic. The same
// table thus serves every path that has these members.
template <class Path>
struct Operations {
  using R = typename Path::Real;
  using Answer = std::string (*)(const Extended* args);

  static R arg(const Extended* args, int i) { return Path::fromExtended(args[i]); }
  static std::string value(R r) { return toHex(Path::toExtended(r)); }

  struct Entry {
    std::string_view name;
    // Counts operands without the operation's name. It may not exceed 2, the size of the array
    // answerLine fills.
    int arity;
    Answer answer;
  };

  // The size must be kept in step with the entries: too few slots won't compile, and spare ones
  // would be entries with an empty name and a null function. Most answers are Extended values in
  // hex, but round gives a decimal integer.
  static constexpr std::array<Entry, 17> table{{
      {"add", 2, [](const Extended* a) { return value(Path::add(arg(a, 0), arg(a, 1))); }},
      {"sub", 2, [](const Extended* a) { return value(Path::subtract(arg(a, 0), arg(a, 1))); }},
      {"mul", 2, [](const Extended* a) { return value(Path::multiply(arg(a, 0), arg(a, 1))); }},
      {"div", 2, [](const Extended* a) { return value(Path::divide(arg(a, 0), arg(a, 1))); }},
      {"sqrt", 1, [](const Extended* a) { return value(Path::squareRoot(arg(a, 0))); }},
      {"ln", 1, [](const Extended* a) { return value(Path::naturalLog(arg(a, 0))); }},
      {"pow", 2, [](const Extended* a) { return value(Path::power(arg(a, 0), arg(a, 1))); }},
      {"floor", 1, [](const Extended* a) { return value(Path::floorOf(arg(a, 0))); }},
      {"frndint", 1, [](const Extended* a) { return value(Path::roundToWhole(arg(a, 0))); }},
      {"fprem", 2, [](const Extended* a) { return value(Path::partialRemainder(arg(a, 0), arg(a, 1))); }},
      {"fscale", 2, [](const Extended* a) { return value(Path::scale(arg(a, 0), arg(a, 1))); }},
      {"f2xm1", 1, [](const Extended* a) { return value(Path::twoToXMinus1(arg(a, 0))); }},
      {"fyl2x", 2, [](const Extended* a) { return value(Path::yLog2X(arg(a, 0), arg(a, 1))); }},
      {"round", 1, [](const Extended* a) { return std::to_string(Path::roundToInteger(arg(a, 0))); }},
      {"cmp", 2,
       [](const Extended* a) -> std::string {
         switch (Path::compare(arg(a, 0), arg(a, 1))) {
           case Comparison::less: return "lt";
           case Comparison::equal: return "eq";
           default: return "gt";
         }
       }},
      {"single", 1,
       [](const Extended* a) {
         const float v = Path::storeSingle(arg(a, 0));
         std::uint32_t bits;
         // Copies the stored bits unchanged, so the answer shows the exact encoding: 1.0 has the
         // bits 3F800000.
         std::memcpy(&bits, &v, sizeof bits);
         return hexDigits(bits, 8);
       }},
      {"double", 1,
       [](const Extended* a) {
         const double v = Path::storeDouble(arg(a, 0));
         std::uint64_t bits;
         // As for single, with 16 digits: 1.0 has the bits 3FF0000000000000.
         std::memcpy(&bits, &v, sizeof bits);
         return hexDigits(bits, 16);
       }},
  }};

  // Names must match exactly, including case; an unknown one gives null.
  static const Entry* find(std::string_view name) {
    for (const Entry& entry : table) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }
};

// The answer to one line. An error leaves the unit in its start state, so the engine is reset.
template <class Path>
std::string answerLine(std::string_view line) {
  const std::vector<std::string_view> words = splitWords(line);
  if (words.empty()) return "invalid: empty line";
  const auto* entry = Operations<Path>::find(words[0]);
  if (entry == nullptr) return "invalid: unknown operation";
  // The name counts as a word too, so add with its arity of 2 needs exactly three words.
  if (static_cast<int>(words.size()) != entry->arity + 1) return "invalid: wrong number of operands";
  std::array<Extended, 2> args{};
  for (int i = 0; i < entry->arity; ++i) {
    const auto parsed = extendedFromHex(words[static_cast<std::size_t>(i) + 1]);
    if (!parsed) return "invalid: operand is not 20 hex digits";
    args[static_cast<std::size_t>(i)] = *parsed;
  }
  std::string answer;
  // Only the operation runs inside the catch; parsing is finished by then. The lambda writes to
  // answer by reference, and that value is used only if no error was caught.
  const auto caught = catchRunTimeErrors([&] { answer = entry->answer(args.data()); });
  if (caught) {
    resetEngine();
    // Only the low byte of the code is reported: 0x01C8 would answer "error 200".
    return "error " + std::to_string(caught->code & 0xFF);
  }
  return answer;
}

// Every line gets exactly one answer, even an empty one, so answers can be matched to input by
// position. Output is flushed explicitly only once, after the input ends.
template <class Path>
void runProbe(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) out << answerLine<Path>(line) << '\n';
  out.flush();
}

}  // namespace calcmeter::probe
