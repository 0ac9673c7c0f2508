#include "commands/pack_all_boards.h"

#include <algorithm>
#include <string>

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
int16_t BoardNumberOfFound(State& state) {
  std::string text(12, ' ');
  int16_t count = FoundFileName(state, text);
  std::string name = text.substr(0, static_cast<std::size_t>(std::max<int16_t>(count, 0)));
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

// Walks the header files from the start of the directory to the first board
// not met yet and packs it; false when the walk met none.
bool PackNextNewBoard(State& state) {
  for (int16_t found = 0; found == 0; found = FindNextFile(state)) {
    int16_t board = BoardNumberOfFound(state);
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
  LocationMark mark(state, location::kProgramFlow);
  if (state.highestBoard < 1 || state.highestBoard > kHighestBoardNumber) {
    state.highestBoard = kHighestBoardNumber;
  }
  ShowMsg(state, "Packing msg bases #1-#" + Decimal(state.highestBoard) + " [" + state.boardPath + "]...;");
  state.boardsSeenCount = 0;

  const std::string pattern = state.boardPath + "MData.*";
  for (;;) {
    // Every pack may change the directory, so each board restarts the walk.
    if (FindFirstFile(state, pattern, 0) != 0) {
      ShowMsg(state, " ");
      ShowMsg(state, "No Message Bases on " + state.boardPath);
      break;
    }
    if (!PackNextNewBoard(state)) {
      ShowMsg(state, " ");
      break;
    }
  }

  std::fill(state.boardHandled.begin() + 1, state.boardHandled.end(), int16_t{0});
  std::fill(state.boardsSeen.begin() + 1, state.boardsSeen.end(), int16_t{0});
  state.boardPacked = 0;
}

}  // namespace tidemark
