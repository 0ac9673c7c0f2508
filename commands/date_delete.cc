// Date_Delete: trims a board to the messages newer than an age limit.
#include "core/error_trap.h"
#include "core/file_services.h"
#include "core/output.h"
#include "dos/numbers.h"
#include "dos/calendar.h"
#include "commands/date_delete.h"
#include "commands/command_board.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "commands/truncate_board.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"

namespace tidemark {

namespace {

// The last record, searching backwards, that is at least ageLimitDays old;
// 0 when there is none.
int64_t LastOldRecord(RecordFile& headers, int64_t recordCount, int32_t today,
                      int16_t ageLimitDays) {
  MsgHeader header;
  for (int64_t r = recordCount; r >= 1; --r) {
    headers.Read(r, header.bytes.data());
    if (today - PackedDateDayNumber(header.date()) >= ageLimitDays) return r;
  }
  return 0;
}

}  // namespace

void DateDelete(State& state, int16_t board, std::string_view path, int16_t ageLimitDays) {
  LocationMark mark(state, location::kDateDelete);
  if (ageLimitDays < 1) return;
  const CommandBoard target(state, board, path, true);
  if (!target.present()) return;
  const int32_t today = TodayDayNumber(state.host.process.Now());
  // No message date can lie before day 1, so no message can be that old.
  if (ageLimitDays > today) {
    ShowMsg(state, "Invalid number of days given");
    return;
  }
  if (target.ReportOversized()) return;
  ShowMsg(state, "Searching board #" + BoardAndPath(board, path) + " (" + FormatMsgCount(target.size()) +
                     " msgs) for old msgs...");

  RecordFile headers(state, kHeaderSize);
  if (!OpenBoardHeaders(state, headers, board, path, OpenMode::kRead)) return;
  const int64_t recordCount = headers.RecordCount();
  const int64_t boundary = LastOldRecord(headers, recordCount, today, ageLimitDays);
  headers.Close();
  if (boundary == 0) {
    ShowMsg(state, "No old msgs found.");
    return;
  }
  // When the last record itself is old, 0 are kept and the board is emptied.
  TrimBoardTo(state, board, path, static_cast<int16_t>(recordCount - boundary),
              "older than " + Decimal(ageLimitDays) + " days");
}

}  // namespace tidemark
