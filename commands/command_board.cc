// The board a command line names, made ready for the command.
#include "commands/command_board.h"

#include "core/file_services.h"
#include "msgbase/msg_header.h"
#include "msgbase/board_checks.h"

namespace tidemark {

CommandBoard::CommandBoard(State& state, int16_t board, std::string_view path, bool namePathWhenMissing)
    : state_(state), board_(board), path_(path), access_(state, board_, path_) {
  if (access_.granted()) lookup_ = LocateBoard(state, board_, path_, namePathWhenMissing, size_);
}

bool CommandBoard::ReportOversized() const {
  return ReportOversizedBoard(state_, board_, path_, RecordCountOf(size_, kHeaderSize));
}

}  // namespace tidemark
