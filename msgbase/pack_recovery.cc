// Finishing or undoing what an earlier run left half-done in a directory.
#include "msgbase/pack_recovery.h"

#include <set>
#include <string>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "msgbase/board_files.h"
#include "msgbase/board_report.h"
#include "msgbase/board_swap.h"
#include "msgbase/file_search.h"
#include "msgbase/last_read_pass.h"
#include "msgbase/pack_journal.h"

namespace tidemark {
namespace {

// The boards with a new file of the given stem ("MDNEW", "MBNEW" or "MUNEW") present.
void CollectNewFiles(State& state, std::string_view path, std::string_view stem, std::set<int16_t>& boards) {
  for (const std::string& name : FindFiles(state, std::string(path) + std::string(stem) + ".*").names) {
    const int16_t board = BoardNumberOfName(name);
    if (board >= 0 && board <= kHighestBoardNumber) boards.insert(board);
  }
}

void FinishCommittedBatch(State& state, std::string_view path, const PackJournal& journal) {
  const BatchFinish finish = FinishBatch(state, path, journal);
  for (int16_t board : finish.swapped) {
    ReportBoardEvent(state, board, path, ": finished the pack an earlier run left half-done");
  }
  for (int16_t board : finish.leftAsFound) {
    ReportBoardEvent(state, board, path,
                     ": changed since an earlier run's pack was cut short; left as it is, to be packed next time");
  }
  if (finish.userFileRenumbered) {
    ReportEvent(state, journal.userFile + ": renumbered the last-read pointers an earlier run's pack left owed");
  }
}

}  // namespace

void RecoverBoardDirectory(State& state, std::string_view path) {
  bool journalPresent = false;
  const std::optional<PackJournal> journal = ReadJournal(state, path, journalPresent);
  if (journal) {
    FinishCommittedBatch(state, path, *journal);
  } else if (journalPresent) {
    // A journal cut short was never committed: nothing of its batch was swapped.
    EndRunOnFailure(state, DeleteFile(state, JournalName(path)), {"delete", JournalName(path)});
  }

  std::set<int16_t> unfinished;
  CollectNewFiles(state, path, "MDNEW", unfinished);
  CollectNewFiles(state, path, "MBNEW", unfinished);
  CollectNewFiles(state, path, "MUNEW", unfinished);
  for (int16_t board : unfinished) {
    // Only some of them may be there.
    (void)DeleteFile(state, NewHeaderName(path, board));
    (void)DeleteFile(state, NewTextName(path, board));
    (void)DeleteFile(state, NewUndoRecordName(path, board));
    ReportBoardEvent(state, board, path,
                     ": removed the new files of a pack an earlier run did not finish; the board is as it was");
  }
  const bool userFileCopy = DiscardNewUserFile(state, path);
  if (journalPresent || !unfinished.empty() || userFileCopy) EndRunOnFailure(state, SyncDirectoryOf(state, JournalName(path)), {"write", path});
}

}  // namespace tidemark
