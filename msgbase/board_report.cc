// Lines about one board for the console, the log and standard error.
#include "msgbase/board_report.h"

#include <string>

#include "core/output.h"
#include "msgbase/board_files.h"

namespace tidemark {

void ReportBoardEvent(State& state, int16_t board, std::string_view path, std::string_view text) {
  ReportEvent(state, BoardLabel(board, path) + std::string(text));
}

void ReportEvent(State& state, std::string_view line) {
  // A blank first ends whatever progress stands on the current line.
  ShowMsg(state, " ");
  ShowMsg(state, line);
  LogMsg(state, line);
  WarnOperator(state, line);
}

}  // namespace tidemark
