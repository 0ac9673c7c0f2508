// Numbers read from text: the leading decimal number of a text (0 when there
// is none), rounded to the nearest whole number, halves to the even neighbour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidemark {

// The leading decimal number of the text, unrounded; 0 when there is none.
double LeadingNumber(std::string_view text);
// The leading number rounded half to even.
double ReadWholeNumber(std::string_view text);
// True when a whole number fits a 16-bit signed integer.
bool FitsInt16(double value);
// Decimal text with no leading blank.
std::string Decimal(int64_t value);

}  // namespace tidemark
