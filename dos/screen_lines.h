// What a DOS screen finally shows of the console bytes, as plain lines, for a
// console that is a file or a pipe: a cursor-left byte 29 moves back along the
// current line (across the screen's edge, where a long line goes on on the
// next), a later byte overwrites the one there, and a blank written over a
// character erases it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

class ScreenLines {
 public:
  // Takes console bytes; returns the lines they completed, each ending in "\n".
  std::string Take(std::string_view text);
  // The current line as it stands, broken where the screen's lines end,
  // without a final line end; the screen is left on a fresh line.
  std::string Rest();

 private:
  struct Cell {
    std::string glyph;    // one character: a byte, or the bytes of one UTF-8 sequence
    bool erased = false;  // a blank that overwrote a character
  };
  void Put(char byte);
  // One byte the slow way, adding to lines the line it ends.
  void Step(char byte, std::string& lines);
  std::vector<Cell> cells_;
  std::size_t cursor_ = 0;
};

}  // namespace tidemark
