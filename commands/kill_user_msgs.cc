// UserKill, From and Both: delete the messages to, from, or to or from a user.
#include "core/error_trap.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "commands/kill_user_msgs.h"
#include "commands/locate_board.h"
#include "commands/mark_and_pack.h"
#include "dos/dos_names.h"
#include "msgbase/msg_header.h"

namespace tidemark {

namespace {

const char* ModeWords(KillMode mode) {
  switch (mode) {
    case KillMode::kFrom:
      return " from;";
    case KillMode::kTo:
      return " to;";
    case KillMode::kBoth:
      break;
  }
  return " to or from;";
}

}  // namespace

void KillUserMsgs(State& state, int16_t board, std::string_view path, std::string_view userName, KillMode mode) {
  LocationMark mark(state, location::kKillUserMsgs);
  if (userName.empty()) return;
  const std::string wanted = FoldCase(userName);
  // Whole-field equality after dropping trailing blanks; only a to z are folded.
  auto matches = [&wanted](const std::string& field) { return FoldCase(TrimTrailingBlanks(field)) == wanted; };
  MarkAndPackBoard(
      state, board, path,
      [&](int16_t shown, std::string_view in, const std::string& count) {
        ShowMsg(state, "Deleting all msgs;");
        ShowMsg(state, ModeWords(mode));
        ShowMsg(state,
                " " + std::string(userName) + " on board #" + BoardAndPath(shown, in) + " (" + count + " msgs)...");
      },
      [&](const MsgHeader& header) {
        return (mode != KillMode::kTo && matches(header.fromName())) ||
               (mode != KillMode::kFrom && matches(header.toName()));
      },
      drop_reason::kFromToUser);
}

}  // namespace tidemark
