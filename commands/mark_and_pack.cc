// The step every deletion command shares: mark the matching messages, then pack.
#include "commands/mark_and_pack.h"

#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "commands/command_board.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "msgbase/board_files.h"
#include "msgbase/pack_board.h"
#include "msgbase/msg_header.h"

namespace tidemark {

void MarkAndPackBoard(State& state, const BoardHeading& heading, const RecordTest& test) {
  const CommandBoard target(state, true);
  if (!target.present()) return;
  const int16_t board = target.board();
  const std::string& path = target.path();
  // Refused before anything is marked, so the board stays as it is.
  if (target.ReportOversized()) return;
  heading(FormatMsgCount(target.size()));
  if (ReportUnpackableBoard(state, board, path)) return;

  // Records come in order; the ones this command deletes are remembered, so that putting the board back unflags them.
  PackRequest request;
  request.marked = Renumbering(static_cast<int16_t>(RecordCountOf(target.size(), kHeaderSize)));
  int16_t record = 0;
  const bool marked = RewriteHeaders(state, board, path, [&](MsgHeader& header) {
    ++record;
    if (!test(header)) return false;
    if (!header.HasFlag(FlagDeleted)) request.marked.Keep(record);
    header.SetFlag(FlagDeleted);
    return true;
  });
  if (!marked) return;

  request.board = board;
  request.path = path;
  const PackResult result = PackBoard(state, request);
  if (!result.packed() && result.outcome != PackResult::Outcome::kRemovedEmpty) return;
  ShowMsg(state, "Deleted " + Decimal(result.oldCount - result.newCount) + " msg(s) from board #" + Decimal(board));
  DeleteBackupsAfterPack(state, result, path);
}

}  // namespace tidemark
