#include "commands/pack_all_boards.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"
#include "msgbase/pack_board.h"

namespace tidemark {
namespace {

// The board number a found header file's name gives: its last three characters.
int16_t BoardNumberOfName(const std::string& name) {
  std::string last = name.substr(name.size() - std::min<std::size_t>(name.size(), 3));
  return static_cast<int16_t>(ReadWholeNumber(last));
}

bool AlreadySeen(const State& state, int16_t board) {
  auto begin = state.boardsSeen.begin() + 1;
  return std::find(begin, begin + state.boardsSeenCount, board) != begin + state.boardsSeenCount;
}

// Packs a board the pass has not met yet, showing its number in place.
void PackFoundBoard(State& state, int16_t board) {
  const std::string number = Decimal(board);
  ShowMsg(state, number + ";");
  if (state.boardHandled[board] == 0) {
    state.boardHandled[board] = 1;
    PackBoard(state);
    if (state.deleteBackups != 0 && state.boardPacked > 0) DeleteBoardBackups(state);
  }
  const std::string back(number.size(), '\x1d');
  ShowMsg(state, back + std::string(number.size(), ' ') + back + ";");
  state.boardPacked = 0;
}

// Walks the header files found to the first board not met yet and packs it;
// false when the walk met none.
bool PackNextNewBoard(State& state, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    int16_t board = BoardNumberOfName(name);
    state.currentBoard = board;
    // Numbers beyond the highest board, already met, or with no room left in
    // the table of those met are passed by.
    if (board < 0 || board > state.highestBoard || AlreadySeen(state, board) ||
        state.boardsSeenCount >= kHighestBoardNumber) {
      continue;
    }
    state.boardsSeen[++state.boardsSeenCount] = board;
    PackFoundBoard(state, board);
    return true;
  }
  return false;
}

}  // namespace

void PackAllBoards(State& state) {
  LocationMark mark(state, location::kPackAllBoards);
  if (state.highestBoard < 1 || state.highestBoard > kHighestBoardNumber) {
    state.highestBoard = kHighestBoardNumber;
  }
  ShowMsg(state, "Packing msg bases #1-#" + Decimal(state.highestBoard) + " [" + state.boardPath + "]...;");
  state.boardsSeenCount = 0;

  const std::string pattern = state.boardPath + "MData.*";
  for (;;) {
    // Every pack may change the directory, so each board restarts the walk.
    const SearchResult found = FindFiles(state, pattern);
    if (found.outcome != SearchOutcome::kFound) {
      ShowMsg(state, " ");
      ShowMsg(state, "No Message Bases on " + state.boardPath);
      break;
    }
    if (!PackNextNewBoard(state, found.names)) {
      ShowMsg(state, " ");
      break;
    }
  }

  std::fill(state.boardHandled.begin() + 1, state.boardHandled.end(), int16_t{0});
  std::fill(state.boardsSeen.begin() + 1, state.boardsSeen.end(), int16_t{0});
  state.boardPacked = 0;
}

}  // namespace tidemark
