// Numbers read from text: the leading decimal number of a text (0 when there
// is none), rounded to the nearest whole number, halves to the even neighbour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidemark {

enum class Sign { kNone, kAllowed };
// True when the text begins with a digit, or with one "+" or "-" and a digit
// when a sign is allowed.
bool BeginsWithNumber(std::string_view text, Sign sign);
// The leading decimal number of the text, unrounded; 0 when there is none.
double LeadingNumber(std::string_view text);
// The leading number rounded half to even.
double ReadWholeNumber(std::string_view text);
// True when a whole number fits a 16-bit signed integer.
bool FitsInt16(double value);
// The text's whole number, or nothing when it lies outside the 16-bit range.
std::optional<int16_t> ReadInt16(std::string_view text);
// Decimal text with no leading blank.
std::string Decimal(int64_t value);

}  // namespace tidemark
