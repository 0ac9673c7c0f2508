#include "msgbase/board_report.h"

#include <string>

#include "core/output.h"
#include "msgbase/board_files.h"

namespace tidemark {

void ReportBoardEvent(State& state, int16_t board, std::string_view path, std::string_view text) {
  const std::string line = BoardLabel(board, path) + std::string(text);
  // A blank first ends whatever progress stands on the current line.
  ShowMsg(state, " ");
  ShowMsg(state, line);
  LogMsg(state, line);
  WarnOperator(state, line);
}

}  // namespace tidemark
