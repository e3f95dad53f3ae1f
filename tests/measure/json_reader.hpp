/*
 * Parses a whole JSON text by recursive descent into a tree of JsonValue, in which at then looks
 * members up. read starts value at the top; value calls itself for members and items, and the
 * smaller methods move the common position at_ forward over text_. A false from one of them passes
 * up through its callers and ends as an empty optional. The reader only views the text, while the
 * tree owns copies of its strings.
 */
#pragma once
// A small JSON reader for the tests of calcmeter-measure's output: objects, arrays, strings,
// numbers, true, false and null. A member is found by its path, "check.exact_operations.cases".
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calcmeter::testing {

// One node of the tree; kind tells which of the fields counts. A fresh node is null already, so
// the parser has nothing to set for that word.
struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's value, or a number's digits as written
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member at the dotted path, or nullptr.
  const JsonValue* at(std::string_view path) const {
    // Goes down one name per step: "check.differ" finds check, then differ inside it. An empty
    // path gives this value itself. Numbers, strings and arrays have no members, so a path through
    // them ends in nullptr. A name that contains a dot cannot be reached.
    const JsonValue* v = this;
    while (v != nullptr && !path.empty()) {
      const std::size_t dot = path.find('.');
      const std::string key{path.substr(0, dot)};
      const auto found = v->members.find(key);
      v = found == v->members.end() ? nullptr : &found->second;
      path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    return v;
  }
};

class JsonReader {
 public:
  // The value the whole text holds, or nothing when it is not JSON.
  static std::optional<JsonValue> read(std::string_view text) {
    JsonReader reader(text);
    JsonValue value;
    if (!reader.value(value)) return std::nullopt;
    // Only blanks may follow the value: "{} x" is refused as a whole.
    reader.skipBlanks();
    if (reader.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void skipBlanks() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
  }
  bool take(char c) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    // substr stops at the end of the text, so a word cut short there compares unequal.
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool string(std::string& out) {
    if (!take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') {
        if (++at_ >= text_.size()) return false;
        if (text_[at_] == 'u') {
          out += static_cast<char>(std::strtol(std::string(text_.substr(at_ + 1, 4)).c_str(), nullptr, 16));
          at_ += 4;
        } else {
          out += text_[at_];
        }
      } else {
        out += text_[at_];
      }
      ++at_;
    }
    // The loop stops at a quote or at the end of the text; only the quote makes the string
    // complete.
    return take('"');
  }
  bool value(JsonValue& v) {
    skipBlanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      v.kind = JsonValue::Kind::object;
      // The empty object is settled here because the loop demands a member first. For the same
      // reason a comma before the closing brace is refused.
      if (take('}')) return true;
      do {
        std::string key;
        JsonValue member;
        if (!string(key) || !take(':') || !value(member)) return false;
        // emplace keeps the first of two members with the same name.
        v.members.emplace(key, std::move(member));
      } while (take(','));
      return take('}');
    }
    if (c == '[') {
      ++at_;
      v.kind = JsonValue::Kind::array;
      if (take(']')) return true;
      do {
        JsonValue item;
        if (!value(item)) return false;
        v.items.push_back(std::move(item));
      } while (take(','));
      return take(']');
    }
    if (c == '"') {
      v.kind = JsonValue::Kind::string;
      return string(v.text);
    }
    if (word("true") || word("false")) {
      v.kind = JsonValue::Kind::boolean;
      // The word has just been passed, so its last letters tell which it was: "ue" for true, "se"
      // for false.
      v.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    if (word("null")) return true;
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view("+-.0123456789eE").find(text_[at_]) != std::string_view::npos) ++at_;
    // No character that can belong to a number means that no kind of value begins here.
    if (at_ == start) return false;
    v.kind = JsonValue::Kind::number;
    // The digits are kept as written, since a double would lose trailing zeros that a comparison
    // of texts needs.
    v.text = std::string(text_.substr(start, at_ - start));
    v.number = std::strtod(v.text.c_str(), nullptr);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace calcmeter::testing
