// Switch: swaps the operator's two names (sysop and alias) in the name fields of a board.
#include "core/error_trap.h"
#include "core/output.h"
#include "commands/switch_names.h"
#include "commands/command_board.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "msgbase/msg_header.h"

namespace tidemark {

void SwitchNames(State& state, int16_t board, std::string_view path, std::string_view identity) {
  LocationMark mark(state, location::kSwitchNames);
  const CommandBoard target(state, board, path, true);
  if (!target.present()) return;
  if (target.ReportOversized()) return;
  ShowMsg(state, "Switching msgs from/to " + std::string(identity) + " to alter-ego on board #" +
                     BoardAndPath(board, path) + " (" + FormatMsgCount(target.size()) + " msgs)...");

  const bool fromSysop = identity == "SYSOP";
  const std::string oldName(TrimTrailingBlanks(fromSysop ? state.sysopName : state.akaName));
  const std::string& newName = fromSysop ? state.akaName : state.sysopName;
  // Exact bytes, case included, once trailing blanks are gone; an empty old
  // name stands for nobody.
  auto matches = [&oldName](const std::string& field) {
    return !oldName.empty() && TrimTrailingBlanks(field) == oldName;
  };

  RewriteHeaders(state, board, path, [&](MsgHeader& header) {
    const bool toMatches = matches(header.toName());
    const bool fromMatches = matches(header.fromName());
    if (toMatches) header.setToName(newName);
    if (fromMatches) header.setFromName(newName);
    return toMatches || fromMatches;
  });
}

}  // namespace tidemark
