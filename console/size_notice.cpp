#include "console/size_notice.hpp"

#include <algorithm>

namespace calcmeter {

SizeNotice::SizeNotice(TerminalSize size) {
  if (size.rows >= screenRows && size.columns >= screenColumns) return;
  const std::string needed = "Calcmeter needs " + std::to_string(screenColumns) + " x " + std::to_string(screenRows) + ".";
  const std::string now = "This terminal is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ".";
  const std::string quits = "F10 still quits.";
  width_ = static_cast<int>(std::max({needed.size(), now.size(), quits.size()})) + 2;
  const auto padded = [&](const std::string& text) {
    std::string line = " " + text;
    line.resize(static_cast<std::size_t>(width_), ' ');
    return line;
  };
  const std::string blank(static_cast<std::size_t>(width_), ' ');
  // A blank row above and below where there is room for them.
  if (size.rows >= 5) {
    lines_ = {blank, padded(needed), padded(now), padded(quits), blank};
    count_ = 5;
  } else {
    lines_ = {padded(needed), padded(now), padded(quits)};
    count_ = 3;
  }
  // In the middle of what shows; a terminal narrower than the notice shows its left part.
  top_ = std::max(1, (size.rows - count_) / 2 + 1);
  left_ = std::max(1, (size.columns - width_) / 2 + 1);
}

}  // namespace calcmeter
