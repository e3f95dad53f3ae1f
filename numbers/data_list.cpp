/*
 * Steps a line and offset position through the stored text, scanning each item in place.
 */
#include "numbers/data_list.hpp"

#include "numbers/text_to_number.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {

float readDataNumber(DataList& list) {
  if (list.line_ >= list.lines_.size()) raiseError(error::outOfData);
  const std::string_view line = list.lines_[list.line_].bytes();
  const ScannedNumber number = scanNumber(line, list.offset_);
  if (number.end == line.size()) {
    ++list.line_;
    list.offset_ = 0;
  } else if (line[number.end] == ',') {
    // After "5," the offset is 2, the line's size, so the next read finds an empty item, 0.
    list.offset_ = number.end + 1;
  } else {
    raiseError(error::syntax);
  }
  return nearestSingle(number);
}

void restoreData(DataList& list) {
  list.line_ = 0;
  list.offset_ = 0;
}

}  // namespace calcmeter
