// Kill: deletes the messages whose subject holds a text.
#include "core/error_trap.h"
#include "core/output.h"
#include "commands/kill_subject_msgs.h"
#include "commands/mark_and_pack.h"
#include "msgbase/msg_header.h"

namespace tidemark {

void KillSubjectMsgs(State& state, int16_t board, std::string_view path, std::string_view text) {
  LocationMark mark(state, location::kKillSubjectMsgs);
  if (text.empty()) return;
  MarkAndPackBoard(
      state, board, path,
      // This heading names neither the board nor the count.
      [&](int16_t, std::string_view, const std::string&) {
        ShowMsg(state, "Deleting all msgs with `" + std::string(text) + "' in Subject Field");
      },
      // Case-sensitive: the subject is searched as stored, less its trailing blanks.
      [&](const MsgHeader& header) {
        return TrimTrailingBlanks(header.subject()).find(text) != std::string_view::npos;
      },
      drop_reason::kSubject);
}

}  // namespace tidemark
