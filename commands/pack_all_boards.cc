// The pack-all pass over a board directory.
#include "commands/pack_all_boards.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/error_words.h"
#include "core/output.h"
#include "dos/numbers.h"
#include "msgbase/board_files.h"
#include "msgbase/board_report.h"
#include "msgbase/directory_lock.h"
#include "msgbase/file_search.h"
#include "msgbase/pack_batch.h"
#include "msgbase/pack_recovery.h"

namespace tidemark {
namespace {

// The boards of header file names, by the last three characters of each, in the order of the names.
std::vector<int16_t> BoardsOfNames(const std::vector<std::string>& names) {
  std::vector<int16_t> boards;
  for (const std::string& name : names) boards.push_back(BoardNumberOfName(name));
  return boards;
}

class Pass {
 public:
  Pass(State& state, std::string_view path, int16_t highest) : state_(state), path_(path), highest_(highest) {}

  // Packs the boards not met yet that one batch holds; false when the
  // directory had none left.
  bool PackNextBatch() {
    DirectoryLock lock(state_, path_);
    if (lock.refused()) {
      const std::optional<std::string>& failure = lock.failure();
      ReportBoardEvent(state_, 0, path_,
                       ": skipped, with every board of " + path_ + ": " +
                           (failure ? "cannot lock it: " + *failure : "another run is working on it"));
      return false;
    }
    if (!RecoverBoardDirectory(state_, path_)) return false;
    const SearchResult search = FindFiles(state_, path_ + "MData.*");
    if (search.outcome == SearchOutcome::kFailed) {
      ReportBoardEvent(state_, 0, path_,
                       ": skipped, with every board of " + path_ + ": cannot list it: " +
                           ErrorInWords(search.code, search.hostError));
      return false;
    }
    const std::vector<int16_t> found = BoardsOfNames(search.names);
    if (found.empty()) {
      ShowMsg(state_, " ");
      ShowMsg(state_, "No Message Bases on " + path_);
      return false;
    }
    PackBatch batch(state_, path_, PackBatch::Sync::kFileSystem);
    bool metNew = false;
    for (int16_t board : found) {
      if (!Unmet(board)) continue;
      const LiveFiles look = batch.Look(board);
      // Left for the next batch, once this one's backups may have gone.
      if (!batch.HasRoomFor(look)) break;
      Meet(board);
      metNew = true;
      PackFoundBoard(batch, look);
      if (batch.Full()) break;
    }
    for (const PackResult& result : batch.Commit()) {
      if (result.packed()) DeleteBackupsAfterPack(state_, result, path_);
    }
    if (!metNew) ShowMsg(state_, " ");
    return metNew;
  }

 private:
  // Numbers beyond the highest board, already met, or with no room left in
  // the table of those met are passed by.
  bool Unmet(int16_t board) const {
    return board >= 0 && board <= highest_ && !seen_[board] && seenCount_ < kHighestBoardNumber;
  }
  void Meet(int16_t board) {
    seen_[board] = true;
    ++seenCount_;
  }

  // Shows the board's number in place while it is packed.
  void PackFoundBoard(PackBatch& batch, const LiveFiles& look) {
    const int16_t board = look.board;
    const std::string number = Decimal(board);
    ShowMsg(state_, number + ";");
    if (state_.boardHandled[board] == 0) {
      state_.boardHandled[board] = 1;
      PackRequest request;
      request.board = board;
      request.path = path_;
      request.verify = state_.verifyBeforePack > 0;
      batch.Add(request, look);
    }
    ShowMsg(state_, ErasedInPlace(number.size()) + ";");
  }

  State& state_;
  std::string path_;
  int16_t highest_;
  std::array<bool, kHighestBoardNumber + 1> seen_{};
  int seenCount_ = 0;
};

}  // namespace

void PackAllBoards(State& state, std::string_view path, int16_t highestBoard) {
  LocationMark mark(state, location::kPackAllBoards);
  if (highestBoard < 1 || highestBoard > kHighestBoardNumber) highestBoard = kHighestBoardNumber;
  ShowMsg(state, "Packing msg bases #1-#" + Decimal(highestBoard) + " [" + std::string(path) + "]...;");
  Pass pass(state, path, highestBoard);
  while (pass.PackNextBatch()) {
  }
  std::fill(state.boardHandled.begin() + 1, state.boardHandled.end(), int16_t{0});
}

}  // namespace tidemark
