#include "dos/screen_lines.h"

#include "dos/console.h"

namespace tidemark {
namespace {

using console::kCursorLeft;

bool ContinuesSequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void ScreenLines::Put(char byte) {
  if (cursor_ == cells_.size()) cells_.emplace_back();
  Cell& cell = cells_[cursor_++];
  const bool heldCharacter = cell.erased || (!cell.glyph.empty() && cell.glyph != " ");
  cell.erased = byte == ' ' && heldCharacter;
  cell.glyph.assign(1, byte);
}

void ScreenLines::Step(char byte, std::string& lines) {
  if (byte == '\n') {
    lines += Rest() + "\n";
  } else if (byte == kCursorLeft) {
    if (cursor_ > 0) --cursor_;
  } else if (ContinuesSequence(byte) && cursor_ > 0) {
    cells_[cursor_ - 1].glyph += byte;
  } else {
    Put(byte);
  }
}

std::string ScreenLines::Take(std::string_view text) {
  std::string lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    // A whole line begun on a fresh line that never moves the cursor back
    // stands on the screen as written: each byte lands on a new cell, and
    // nothing in it is erased. A report is thousands of such lines.
    if (cells_.empty() && end != std::string_view::npos && line.find(kCursorLeft) == std::string_view::npos) {
      lines += line;
    } else {
      for (char byte : line) Step(byte, lines);
    }
    text.remove_prefix(line.size());
  }
  return lines;
}

// A line stays whole however long it is: a batch file or a mail reader
// looks for the text the program wrote, not for where a screen would wrap it.
std::string ScreenLines::Rest() {
  std::size_t end = cells_.size();
  while (end > 0 && cells_[end - 1].erased) --end;
  std::string lines;
  for (std::size_t i = 0; i < end; ++i) lines += cells_[i].glyph;
  cells_.clear();
  cursor_ = 0;
  return lines;
}

}  // namespace tidemark
