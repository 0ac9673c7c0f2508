// A table for the terminal that a script splits as easily: one line per row,
// cells separated by two blanks, each column as wide as its widest cell.
#pragma once

#include <string>
#include <vector>

namespace tidemark {

class TextTable {
 public:
  // One flag per column: true for a right-aligned column (numbers).
  explicit TextTable(std::vector<bool> rightAligned) : rightAligned_(std::move(rightAligned)) {}

  void AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  // Every row with its line end; the last column is not padded.
  std::string Text() const;

 private:
  std::vector<bool> rightAligned_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace tidemark
