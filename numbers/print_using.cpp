#include "numbers/print_using.hpp"

#include <array>

#include "numbers/decimal_digits.hpp"
#include "runtime/program_end.hpp"

namespace calcmeter {
namespace {

constexpr int fieldLimit = 24;

struct Picture {
  int before = 0;  // P
  int decimals = 0;  // D
  bool point = false;
};

Picture parsePicture(std::string_view picture) {
  Picture result;
  for (char c : picture) {
    if (c == '.' && !result.point) {
      result.point = true;
    } else if (c == '#' && result.point) {
      ++result.decimals;
    } else if (c == '#') {
      ++result.before;
    } else {
      raiseError(error::illegalFunctionCall);
    }
  }
  const int width = result.before + (result.point ? result.decimals + 1 : 0);
  if (result.before + result.decimals == 0 || width > fieldLimit) raiseError(error::illegalFunctionCall);
  return result;
}

// A magnitude as 0.d1..dcount x 10^exponent; count 0 is zero.
struct Digits {
  std::array<char, 16> digit{};
  int count = 0;
  int exponent = 0;

  // The digit of the place 10^place, 0 outside the digit string.
  char at(int place) const {
    const int index = exponent - 1 - place;
    return index >= 0 && index < count ? digit[static_cast<std::size_t>(index)] : '0';
  }
  int placesBeforePoint() const { return count > 0 && exponent > 0 ? exponent : 0; }
};

struct Value {
  bool negative = false;
  Digits digits;
  char letter = 'E';
};

Digits digitsOf(std::uint64_t number, int count, int exponent) {
  Digits result;
  result.count = count;
  result.exponent = exponent;
  for (int i = count - 1; i >= 0; --i) {
    result.digit[static_cast<std::size_t>(i)] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  return result;
}

template <class Real>
Value realValue(Real number, char letter) {
  const UnpackedValue unpacked = unpackValue(number);
  if (unpacked.kind == ValueKind::notFinite) raiseError(error::overflow);
  Value value;
  value.letter = letter;
  if (unpacked.kind == ValueKind::zero) return value;  // a negative zero counts as zero
  value.negative = unpacked.negative;
  const SixteenDigits expansion = sixteenDigits(unpacked.magnitude);
  value.digits = digitsOf(expansion.digits, 16, expansion.exponent);
  return value;
}

Value integerValue(std::int16_t number) {
  Value value;
  value.negative = number < 0;
  const int magnitude = number < 0 ? -static_cast<int>(number) : number;
  if (magnitude == 0) return value;
  int count = 0;
  for (int rest = magnitude; rest != 0; rest /= 10) ++count;
  value.digits = digitsOf(static_cast<std::uint64_t>(magnitude), count, count);
  return value;
}

// Rounds half up to `significant` digits (a first dropped digit of 5 to 9 rounds up, with
// carry). Below zero digits, or zero digits without carry, the value is zero.
Digits roundHalfUp(Digits value, int significant) {
  if (significant >= value.count) return value;
  if (significant < 0) return Digits{};
  const bool up = value.digit[static_cast<std::size_t>(significant)] >= '5';
  value.count = significant;
  if (!up) return value.count == 0 ? Digits{} : value;
  for (int i = value.count - 1; i >= 0; --i) {
    char& d = value.digit[static_cast<std::size_t>(i)];
    if (d != '9') {
      ++d;
      return value;
    }
    d = '0';
  }
  // All nines, or nothing kept: the carry makes a new leading 1.
  value.digit[0] = '1';
  value.count = 1;
  ++value.exponent;
  return value;
}

void appendDigits(std::string& out, const Digits& value, int fromPlace, int toPlace) {
  for (int place = fromPlace; place >= toPlace; --place) out.push_back(value.at(place));
}

void appendDecimals(std::string& out, const Digits& value, const Picture& picture) {
  if (!picture.point) return;
  out.push_back('.');
  appendDigits(out, value, -1, -picture.decimals);
}

// The exponent form inside the field: "%", the sign position, P - 1 digits, the decimals, the
// letter and a signed exponent of at least two digits. A field with no room for a digit (P of
// 1 or 0 and no decimals) keeps one digit before the point.
void appendExponentForm(std::string& out, const Value& value, const Picture& picture) {
  int before = picture.before > 1 ? picture.before - 1 : 0;
  if (before + picture.decimals == 0) before = 1;
  const Digits rounded = roundHalfUp(value.digits, before + picture.decimals);
  const Digits scaled{rounded.digit, rounded.count, before};  // the same digits, `before` of them before the point
  out.push_back('%');
  out.push_back(value.negative ? '-' : ' ');
  appendDigits(out, scaled, before - 1, 0);
  appendDecimals(out, scaled, picture);
  out.push_back(value.letter);
  int exponent = rounded.exponent - before;
  out.push_back(exponent < 0 ? '-' : '+');
  if (exponent < 0) exponent = -exponent;
  if (exponent >= 100) out.push_back(static_cast<char>('0' + exponent / 100));
  out.push_back(static_cast<char>('0' + exponent / 10 % 10));
  out.push_back(static_cast<char>('0' + exponent % 10));
}

Text layOut(const Picture& picture, const Value& value) {
  const Digits rounded = roundHalfUp(value.digits, value.digits.exponent + picture.decimals);
  const int before = rounded.placesBeforePoint();
  const int needed = before + (value.negative ? 1 : 0);
  std::string out;
  if (needed <= picture.before) {
    const bool zeroBeforePoint = before == 0 && needed < picture.before;
    out.append(static_cast<std::size_t>(picture.before - needed - (zeroBeforePoint ? 1 : 0)), ' ');
    if (value.negative) out.push_back('-');
    if (zeroBeforePoint) out.push_back('0');
  } else if (needed - picture.before <= 4) {
    out.push_back('%');
    if (value.negative) out.push_back('-');
  } else {
    appendExponentForm(out, value, picture);
    return Text(out);
  }
  appendDigits(out, rounded, before - 1, 0);
  appendDecimals(out, rounded, picture);
  return Text(out);
}

}  // namespace

Text formatUsing(std::string_view picture, std::int16_t value) {
  const Picture field = parsePicture(picture);
  return layOut(field, integerValue(value));
}

Text formatUsing(std::string_view picture, float value) {
  const Picture field = parsePicture(picture);
  return layOut(field, realValue(value, 'E'));
}

Text formatUsing(std::string_view picture, double value) {
  const Picture field = parsePicture(picture);
  return layOut(field, realValue(value, 'D'));
}

}  // namespace calcmeter
