// The board a command line names, made ready the way every board command
// needs it: its directory's access taken, the board looked up (a missing one
// reported, an empty one removed), its header file's size known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/board_access.h"
#include "commands/locate_board.h"
#include "core/state.h"

namespace tidemark {

class CommandBoard {
 public:
  // The board of that number in the directory path; namePathWhenMissing as for LocateBoard.
  CommandBoard(State& state, int16_t board, std::string_view path, bool namePathWhenMissing);
  CommandBoard(const CommandBoard&) = delete;
  CommandBoard& operator=(const CommandBoard&) = delete;

  // False when the command has nothing to work on: access refused, no board, or one left as it is.
  bool present() const { return lookup_ == BoardLookup::kPresent; }
  // Reports and returns true when the board holds more messages than a pack can renumber.
  bool ReportOversized() const;

  uint64_t size() const { return size_; }

 private:
  State& state_;
  const int16_t board_;
  const std::string path_;
  BoardAccess access_;  // held while the command works on the board
  uint64_t size_ = 0;
  BoardLookup lookup_ = BoardLookup::kNotFound;
};

}  // namespace tidemark
