/*
 * Formats a number and puts it on the console, with one template behind the three overloads of
 * each entry point. The free format hands its whole item to printText, so it can be moved to a new
 * line as a unit, while a picture's field goes out character by character from wherever the cursor
 * stands.
 */
#include "console/print_number.hpp"

#include "console/console.hpp"
#include "numbers/number_format.hpp"
#include "numbers/print_using.hpp"

namespace calcmeter {
namespace {

template <class Number>
void printItem(Number value, bool endLine) {
  const NumberText item = numberItem(value);
  printText(item.view(), endLine);
}

template <class Number>
void printPicture(std::string_view picture, Number value, bool endLine) {
  // The field is formatted first: a bad picture raises its error before anything is written.
  const Text field = formatUsing(picture, value);
  const ConsoleOperation oneWrite;
  for (std::size_t i = 0; i < field.length(); ++i) writeChar(field[i]);
  // Screen::writeChar takes 13 alone as a whole line end; a 10 after it would end a second line.
  if (endLine) writeChar(13);
}

}  // namespace

void printNumber(std::int16_t value, bool endLine) { printItem(value, endLine); }
void printNumber(float value, bool endLine) { printItem(value, endLine); }
void printNumber(double value, bool endLine) { printItem(value, endLine); }

void printUsing(std::string_view picture, std::int16_t value, bool endLine) { printPicture(picture, value, endLine); }
void printUsing(std::string_view picture, float value, bool endLine) { printPicture(picture, value, endLine); }
void printUsing(std::string_view picture, double value, bool endLine) { printPicture(picture, value, endLine); }

}  // namespace calcmeter
