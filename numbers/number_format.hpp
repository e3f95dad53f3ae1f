#pragma once
// The free format in which the console writes numbers: a sign position (a blank or "-") and
// the shortest form of the value's 7 (single) or 15 (double) leading digits, in fixed notation
// or with an exponent ("E" for single, "D" for double).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "numbers/text.hpp"

namespace calcmeter {

// A number's text, held without allocation: free-format texts are at most 22 characters.
class NumberText {
 public:
  static constexpr std::size_t capacity = 32;

  std::string_view view() const { return {chars_.data(), length_}; }
  std::size_t size() const { return length_; }

  void append(char c) { chars_[length_++] = c; }
  void append(std::string_view part) {
    std::memcpy(chars_.data() + length_, part.data(), part.size());
    length_ += part.size();
  }
  void appendRepeated(char c, int count) {
    std::memset(chars_.data() + length_, c, static_cast<std::size_t>(count));
    length_ += static_cast<std::size_t>(count);
  }

 private:
  std::array<char, capacity> chars_{};
  std::size_t length_ = 0;
};

// Raises "Overflow" for an infinity or NaN, which no stored value of the engine can be.
NumberText formatNumber(std::int16_t value);
NumberText formatNumber(float value);
NumberText formatNumber(double value);

// The item printNumber writes: formatNumber(value) and one blank.
NumberText numberItem(std::int16_t value);
NumberText numberItem(float value);
NumberText numberItem(double value);

// A new text equal to formatNumber(value).
Text numberToText(std::int16_t value);
Text numberToText(float value);
Text numberToText(double value);

}  // namespace calcmeter
