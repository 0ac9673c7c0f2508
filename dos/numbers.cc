// Numbers read from text, and decimal text.
#include "dos/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tidemark {

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  // Stays false for texts such as "-" or ".", which then give 0.
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      // The first character that cannot continue the number ends it, so "1.2.3" reads as 1.2.
      break;
    }
    number += c;
  }
  // strtod sees just a sign, digits and one point, so its exponent, hexadecimal and infinity forms
  // cannot come into play.
  return digits ? std::strtod(number.c_str(), nullptr) : 0.0;
}

bool IsNumberWord(std::string_view text, Sign sign) {
  if (sign == Sign::kAllowed && !text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  bool digits = false;
  bool point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

double ReadWholeNumber(std::string_view text) {
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return std::nearbyint(LeadingNumber(text));
}

bool FitsInt16(double value) {
  return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
}

std::optional<int16_t> ReadInt16(std::string_view text) {
  // Rounding comes before the range test: "32767.4" becomes 32767 and fits, "32767.5" becomes
  // 32768 and gives nothing. The test in turn must precede the cast, which is undefined for a
  // value out of range.
  const double number = ReadWholeNumber(text);
  if (!FitsInt16(number)) return std::nullopt;
  return static_cast<int16_t>(number);
}

std::string Decimal(int64_t value) { return std::to_string(value); }

}  // namespace tidemark
