#include "run/text_table.h"

#include <algorithm>

namespace tidemark {

std::string TextTable::Text() const {
  std::vector<std::size_t> widths(rightAligned_.size(), 0);
  for (const auto& row : rows_) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  // Written straight into text reserved for all it can hold (every cell
  // padded): a table of the boards runs to hundreds of rows.
  std::size_t size = 0;
  for (const auto& row : rows_) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) size += widths[i] + 2;
    size += 1;
  }
  std::string text;
  text.reserve(size);
  for (const auto& row : rows_) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      const std::string& cell = row[i];
      const std::size_t fill = widths[i] - cell.size();
      if (i > 0) text += "  ";
      if (rightAligned_[i]) text.append(fill, ' ');
      text += cell;
      if (!rightAligned_[i] && i + 1 != row.size()) text.append(fill, ' ');
    }
    text += '\n';
  }
  return text;
}

}  // namespace tidemark
