// The DOS console as the program writes to it: the cursor-left control byte
// and the colour numbers of the screen's palette.
#pragma once

namespace tidemark::console {

// Moves the cursor one column left; the next byte overwrites what stood there.
inline constexpr char kCursorLeft = 29;

inline constexpr int kBlack = 0;
inline constexpr int kLightGrey = 7;  // the screen's normal text
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kWhite = 15;

}  // namespace tidemark::console
