#include "run/text_table.h"

#include <algorithm>

namespace tidemark {

std::string TextTable::Text() const {
  std::vector<std::size_t> widths(rightAligned_.size(), 0);
  for (const auto& row : rows_) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const auto& row : rows_) {
    std::string line;
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      const std::string& cell = row[i];
      const bool last = i + 1 == row.size();
      const std::string fill(widths[i] - cell.size(), ' ');
      if (i > 0) line += "  ";
      if (rightAligned_[i]) {
        line += fill + cell;
      } else {
        line += cell;
        if (!last) line += fill;
      }
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace tidemark
