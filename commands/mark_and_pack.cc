// The step every deletion command shares: mark the matching messages, then pack.
#include "commands/mark_and_pack.h"

#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "commands/command_board.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "msgbase/board_files.h"
#include "msgbase/pack_batch.h"
#include "msgbase/msg_header.h"

namespace tidemark {

void MarkAndPackBoard(State& state, int16_t board, std::string_view path, const BoardHeading& heading,
                      const RecordTest& test, std::string_view why) {
  const CommandBoard target(state, board, path, true);
  if (!target.present()) return;
  // Refused before anything is marked, so the board stays as it is.
  if (target.ReportOversized()) return;
  heading(board, path, FormatMsgCount(target.size()));
  if (ReportUnpackableBoard(state, board, path)) return;

  PackRequest request;
  int32_t record = 0;  // the records come in turn
  const bool marked = RewriteHeaders(state, board, path, [&](MsgHeader& header) {
    ++record;
    if (!test(header)) return false;
    if (!header.HasFlag(FlagDeleted)) request.marked.push_back(record);
    header.SetFlag(FlagDeleted);
    return true;
  });
  if (!marked) return;

  request.markedWhy = why;
  request.board = board;
  request.path = std::string(path);
  const PackResult result = PackBoard(state, request);
  if (!result.packed() && result.outcome != PackResult::Outcome::kRemovedEmpty) return;
  ShowMsg(state, "Deleted " + Decimal(result.oldCount - result.newCount) + " msg(s) from board #" + Decimal(board));
  DeleteBackupsAfterPack(state, result, path);
}

}  // namespace tidemark
