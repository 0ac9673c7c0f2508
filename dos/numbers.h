// Numbers read from text: the leading decimal number of a text (0 when there
// is none), rounded to the nearest whole number, halves to the even neighbour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidemark {

enum class Sign { kNone, kAllowed };
// True when the whole text is a decimal number: digits with at most one
// decimal point, after one "+" or "-" when a sign is allowed. "1e9" and "2x"
// are not, where their leading number would read as 1 and 2.
bool IsNumberWord(std::string_view text, Sign sign);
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
