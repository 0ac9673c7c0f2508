// All: readdresses every message of a board to "All" as a public message.
#include "core/error_trap.h"
#include "core/output.h"
#include "commands/address_all.h"
#include "commands/command_board.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "msgbase/msg_header.h"

namespace tidemark {

void AddressAll(State& state, int16_t board, std::string_view path) {
  LocationMark mark(state, location::kAddressAll);
  const CommandBoard target(state, board, path, true);
  if (!target.present()) return;
  if (target.ReportOversized()) return;
  ShowMsg(state, "Addressing all msgs to `All' in Board #" + BoardAndPath(board, path) + " (" +
                     FormatMsgCount(target.size()) + " msgs)...");

  // Every record is rewritten, deleted ones too.
  RewriteHeaders(state, board, path, [](MsgHeader& header) {
    header.setToName("All");
    header.ClearFlag(FlagPrivate);
    return true;
  });
}

}  // namespace tidemark
