// Received: deletes the messages their addressee has read.
#include "core/error_trap.h"
#include "core/output.h"
#include "commands/kill_received_msgs.h"
#include "commands/locate_board.h"
#include "commands/mark_and_pack.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"

namespace tidemark {

// Hands MarkAndPackBoard a heading to show, a test that selects messages by their received flag,
// and the reason for dropping them; the walk over the board happens there.
void KillReceivedMsgs(State& state, int16_t board, std::string_view path) {
  LocationMark mark(state, location::kKillReceivedMsgs);
  MarkAndPackBoard(
      state, board, path,
      [&](int16_t shown, std::string_view in, const std::string& count) {
        // Number, path and count are those MarkAndPackBoard passes in.
        ShowMsg(state, "Packing out received msgs on board #" + BoardAndPath(shown, in) + " (" + count + " msgs)...");
      },
      [](const MsgHeader& header) { return header.HasFlag(FlagReceived); }, drop_reason::kReceived);
}

}  // namespace tidemark
