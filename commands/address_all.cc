#include "core/error_trap.h"
#include "core/file_services.h"
#include "core/output.h"
#include "commands/board_commands.h"
#include "commands/board_access.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "msgbase/board_files.h"
#include "msgbase/pack_board.h"
#include "msgbase/msg_header.h"

namespace tidemark {

void AddressAll(State& state) {
  LocationMark mark(state, location::kAddressAll);
  const int16_t board = state.currentBoard;
  const std::string& path = state.boardPath;
  BoardAccess access(state, board, path);
  if (!access.granted()) return;
  uint32_t size = 0;
  if (LocateBoard(state, board, path, true, size) != BoardLookup::kPresent) return;
  if (ReportOversizedBoard(state, board, path, RecordCountOf(size, kHeaderSize))) return;
  ShowMsg(state, "Addressing all msgs to `All' in Board #" + BoardAndPath(board, path) + " (" +
                     FormatMsgCount(size) + " msgs)...");

  // Every record is rewritten, deleted ones too.
  RewriteHeaders(state, board, path, [&state](MsgHeader& header) {
    header.setToName("All");
    header.ClearFlag(FlagPrivate);
    return true;
  });
}

}  // namespace tidemark
