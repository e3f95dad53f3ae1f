/*
 * Builds new texts from codes and parts of other texts. Each result passes through the Text
 * constructor, which enforces the length limit, and the inputs stay unchanged.
 */
#include "numbers/text.hpp"

#include "runtime/program_end.hpp"

namespace calcmeter {

Text::Text(std::string_view bytes) {
  if (bytes.size() > maxLength) raiseError(error::illegalFunctionCall);
  bytes_.assign(bytes);
}

Text charFromCode(std::int16_t code) {
  if (code < 0 || code > 255) raiseError(error::illegalFunctionCall);
  const char byte = static_cast<char>(static_cast<unsigned char>(code));
  return Text(std::string_view(&byte, 1));
}

Text leftText(const Text& text, std::int16_t n) {
  if (n < 0) raiseError(error::illegalFunctionCall);
  // substr cuts a count beyond the end, so n above the length gives the whole text.
  return Text(text.bytes().substr(0, static_cast<std::size_t>(n)));
}

Text rightText(const Text& text, std::int16_t n) {
  if (n < 0) raiseError(error::illegalFunctionCall);
  const std::size_t count = static_cast<std::size_t>(n) < text.length() ? static_cast<std::size_t>(n) : text.length();
  // For length 5, n = 2 starts the copy at 3; n = 9 is cut to 5 and starts at 0.
  return Text(text.bytes().substr(text.length() - count));
}

Text concatText(const Text& a, const Text& b) {
  // Checked before joining, so an oversized result is never built.
  if (a.length() + b.length() > Text::maxLength) raiseError(error::illegalFunctionCall);
  std::string joined;
  joined.reserve(a.length() + b.length());
  joined.append(a.bytes());
  joined.append(b.bytes());
  return Text(joined);
}

bool textEquals(const Text& a, const Text& b) { return a.bytes() == b.bytes(); }

}  // namespace calcmeter
