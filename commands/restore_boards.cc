// --restore: boards put back as they were before their last pack.
#include "commands/restore_boards.h"

#include <string>
#include <vector>

#include "commands/board_access.h"
#include "core/error_trap.h"
#include "core/file_services.h"
#include "core/output.h"
#include "dos/numbers.h"
#include "msgbase/board_files.h"
#include "msgbase/board_report.h"
#include "msgbase/file_search.h"
#include "msgbase/pack_batch.h"
#include "msgbase/restore_board.h"

namespace tidemark {
namespace {

// The boards of the directory that have an undo record, in the order of their header files' names.
std::vector<int16_t> BoardsWithUndoRecords(State& state, std::string_view path) {
  std::vector<int16_t> boards;
  for (const std::string& name : FindFiles(state, std::string(path) + "MData.*").names) {
    const int16_t board = BoardNumberOfName(name);
    // The search goes by header file names, so a board whose header file is gone is not found
    // here, even if its undo record remains.
    if (StatIfPresent(state, UndoRecordName(path, board))) boards.push_back(board);
  }
  return boards;
}

}  // namespace

bool RestoreBoards(State& state, std::string_view path, const RestoreTarget& target) {
  LocationMark mark(state, location::kPackBoard);
  // Declared before the batch, so it is destroyed after it and is still held while Commit runs.
  BoardAccess access(state, target.board, path);
  if (!access.granted()) return false;
  // A single board goes into the list unchecked, so the report of an empty list below can only
  // come from a restore of all boards.
  const std::vector<int16_t> boards = target.all ? BoardsWithUndoRecords(state, path) : std::vector{target.board};
  if (boards.empty()) {
    ReportEvent(state, "No board of " + std::string(path) + " has an undo record: nothing restored");
    return false;
  }
  PackBatch batch(state, std::string(path), PackBatch::Sync::kEachFile);
  for (int16_t board : boards) {
    ShowMsg(state, "Restoring board #" + BoardAndPath(board, path) + " as it was before its last pack...");
    AddRestore(state, batch, path, board);
  }
  bool restoredAll = true;
  // Commit returns the outcomes of the restores that AddRestore put into the batch. One board that
  // fails turns the result false, but the loop goes on, so that the boards that were restored
  // still get their lines.
  for (const PackResult& result : batch.Commit()) {
    if (!result.packed()) {
      restoredAll = false;
      continue;
    }
    const std::string line = BoardLabel(result.board, path) + ": restored (" + Decimal(result.oldCount) +
                             " msgs, now " + Decimal(result.newCount) + "); the packed files are its backups";
    ShowMsg(state, line);
    LogMsg(state, line);
  }
  return restoredAll;
}

}  // namespace tidemark
