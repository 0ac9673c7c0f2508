#include "commands/mark_and_pack.h"

#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "msgbase/board_files.h"
#include "msgbase/pack_board.h"
#include "msgbase/msg_header.h"

namespace tidemark {

void MarkAndPackBoard(State& state, const BoardHeading& heading, const RecordTest& test) {
  const int16_t board = state.currentBoard;
  const std::string& path = state.boardPath;
  uint32_t size = 0;
  if (LocateBoard(state, board, path, true, size) != BoardLookup::kPresent) return;
  // Refused before anything is marked, so the board stays as it is.
  if (ReportOversizedBoard(state, RecordCountOf(size, kHeaderSize))) return;
  heading(FormatMsgCount(size));

  const bool marked = RewriteHeaders(state, board, path, [&](MsgHeader& header) {
    if (!test(header)) return false;
    header.SetFlag(FlagDeleted);
    return true;
  });
  if (!marked) return;

  PackBoard(state);
  // A pack that removed the board leaves the counts of an earlier board;
  // every record the board had is gone.
  const int64_t removed =
      state.packRemovedBoard ? RecordCountOf(size, kHeaderSize) : state.oldMsgCount - state.newMsgCount;
  ShowMsg(state, "Deleted " + Decimal(removed) + " msg(s) from board #" + Decimal(board));
  if (state.deleteBackups) DeleteBoardBackups(state);
}

}  // namespace tidemark
