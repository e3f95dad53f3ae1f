/*
 * Turns error and text codes into fixed wording through two constant tables that share one linear
 * search. messageFor first maps an ordinary error to its table key and falls back to a general
 * text, while lowLevelText looks its code up unchanged and may come back empty. Both return views
 * of string literals, so a result stays valid for the whole run.
 */
#include "runtime/messages.hpp"

#include <array>
#include <utility>

namespace calcmeter {
namespace {

struct Message {
  ErrorCode code;
  std::string_view text;
};

// Searched from the front, as the run time has always done.
constexpr std::array messageTable{
    Message{0x1002, "Syntax error"},
    Message{0x1004, "Out of DATA"},
    Message{0x1005, "Illegal function call"},
    Message{0x1006, "Overflow"},
    Message{0x1007, "Out of memory"},
    Message{0x100B, "Division by zero"},
    Message{0x100D, "Type mismatch"},
    Message{0x100E, "Out of string space"},
    Message{0x1010, "String formula too complex"},
    Message{0x1039, "Device I/O error"},
    Message{0x9000, "String space corrupt"},
    Message{0x9007, "Out of stack space"},
    Message{0x9802, "Out of memory"},
    Message{0x8007, "Hit any key to return to system"},
    Message{0x8008, " in "},
    Message{0x800B, "module "},
    Message{0x800C, " at address "},
    Message{0x10FF, "Unprintable error"},
};

constexpr std::array lowLevelTable{
    Message{0x9A00, "- stack overflow"},
    Message{0x9A02, "- floating point not loaded"},
    Message{0x9A03, "- integer divide by 0"},
    Message{0x9A04, "- DOS 2.10 or later required"},
    Message{0x9A08, "- not enough space for arguments"},
    Message{0x9A09, "- not enough space for environment"},
    Message{0x9A0C, "- illegal near pointer use"},
    Message{0x9A0D, "- illegal far pointer use"},
    Message{0x9A0E, "- control-BREAK encountered"},
    Message{0x9A0F, "- unexpected interrupt"},
};

// Returns the first match, so of two entries with the same code the later one would never be
// found.
template <std::size_t N>
const Message* find(const std::array<Message, N>& table, ErrorCode code) {
  for (const Message& entry : table) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view messageFor(ErrorCode code) {
  // Division by zero, code 11 (0x000B), becomes 0x100B here; 0x8007 already has a group and is
  // searched as it is.
  const ErrorCode key = errorGroup(code) == 0 ? static_cast<ErrorCode>(0x1000 | code) : code;
  if (const Message* entry = find(messageTable, key)) return entry->text;
  // Dereferenced without a test, so the table must keep its entry for text::unprintable.
  return find(messageTable, text::unprintable)->text;
}

std::string_view lowLevelText(ErrorCode code) {
  const Message* entry = find(lowLevelTable, code);
  return entry ? entry->text : std::string_view{};
}

}  // namespace calcmeter
