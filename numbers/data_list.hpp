#pragma once
// The program's data list: lines of items separated by commas, kept as text and read one item
// at a time as numbers, from a read position that restoreData puts back to the first item.
#include <cstddef>
#include <utility>
#include <vector>

#include "numbers/text.hpp"

namespace calcmeter {

class DataList {
 public:
  explicit DataList(std::vector<Text> lines) : lines_(std::move(lines)) {}

  // The next item as a single: an empty item reads 0. Raises "Out of DATA" past the last item,
  // "Syntax error" when the number is followed by anything but a comma or the end of its line,
  // "Overflow" beyond the single range.
  friend float readDataNumber(DataList& list);

  // The next read returns the first item of the first line again.
  friend void restoreData(DataList& list);

 private:
  std::vector<Text> lines_;
  std::size_t line_ = 0;    // the line of the next item; lines_.size() when the list is read out
  std::size_t offset_ = 0;  // where the next item starts in its line
};

float readDataNumber(DataList& list);
void restoreData(DataList& list);

}  // namespace calcmeter
