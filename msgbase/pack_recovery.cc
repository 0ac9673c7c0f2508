// Finishing or undoing what an earlier run left half-done in a directory.
#include "msgbase/pack_recovery.h"

#include <set>
#include <string>

#include "core/error_trap.h"
#include "core/error_words.h"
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

void LeaveDirectory(State& state, std::string_view path, const std::string& why) {
  ReportDirectoryEvent(state, path, why + "; the directory is left as it is");
}

void RemoveJournal(State& state, std::string_view path) {
  EndRunOnFailure(state, DeleteFile(state, JournalName(path)), {"delete", JournalName(path)});
}

// False when the journal's names fit no step of its swap.
bool FinishCommittedBatch(State& state, std::string_view path, const PackJournal& journal) {
  const BatchFinish finish = FinishBatch(state, path, journal, NewFiles::kLookedAt);
  if (finish.neverCommitted) {
    // As a journal cut short: the new files that did reach the disk go with the others below. A
    // batch an earlier run put back may have renamed: that reaches stable storage first.
    EndRunOnFailure(state, SyncDirectoryOf(state, JournalName(path)), {"write", path});
    RemoveJournal(state, path);
    return true;
  }
  if (finish.unrecognised) {
    LeaveDirectory(state, path,
                   "the board files are not as the journal " + JournalName(path) +
                       " of a pack an earlier run left half-done says (copied, or changed by hand?)");
    return false;
  }
  for (int16_t board : finish.swapped) {
    ReportBoardNotice(state, board, path, ": finished the pack an earlier run left half-done");
  }
  for (int16_t board : finish.leftAsFound) {
    ReportBoardEvent(state, board, path,
                     ": changed since an earlier run's pack was cut short; left as it is, to be packed next time");
  }
  if (finish.userFileRenumbered) {
    ReportEvent(state, journal.userFile + ": renumbered the last-read pointers an earlier run's pack left owed");
  }
  return true;
}

// The new files of a batch that never committed are the run's own: nothing of the board system's is in them.
void RemoveUncommittedFiles(State& state, std::string_view path, int16_t board) {
  int failure = dos::kOk;
  for (const std::string& name : {NewHeaderName(path, board), NewTextName(path, board), NewUndoRecordName(path, board)}) {
    // Only some of them may be there.
    const int code = DeleteFile(state, name);
    if (code != dos::kOk && code != dos::kFileNotFound) failure = code;
  }
  if (failure == dos::kOk) {
    ReportBoardNotice(state, board, path,
                     ": removed the new files of a pack an earlier run did not finish; the board is as it was");
  } else {
    ReportBoardEvent(state, board, path,
                     ": cannot remove the new files of a pack an earlier run did not finish: " + ErrorInWords(failure) +
                         "; the board is as it was");
  }
}

}  // namespace

bool RecoverBoardDirectory(State& state, std::string_view path) {
  const JournalFound found = ReadJournal(state, path);
  switch (found.kind) {
    case JournalFound::Kind::kUnreadable:
      LeaveDirectory(state, path,
                     "cannot read " + JournalName(path) + ", the journal of a pack an earlier run left half-done: " +
                         ErrorInWords(found.failure));
      return false;
    case JournalFound::Kind::kWhole:
      if (!FinishCommittedBatch(state, path, found.journal)) return false;
      break;
    case JournalFound::Kind::kTorn:
      // A journal cut short was never committed: nothing of its batch was swapped.
      RemoveJournal(state, path);
      break;
    case JournalFound::Kind::kNone: break;
  }

  std::set<int16_t> unfinished;
  CollectNewFiles(state, path, "MDNEW", unfinished);
  CollectNewFiles(state, path, "MBNEW", unfinished);
  CollectNewFiles(state, path, "MUNEW", unfinished);
  for (int16_t board : unfinished) RemoveUncommittedFiles(state, path, board);
  const bool progressLeft = RemoveLastReadProgress(state, path);
  if (found.kind != JournalFound::Kind::kNone || !unfinished.empty() || progressLeft) {
    EndRunOnFailure(state, SyncDirectoryOf(state, JournalName(path)), {"write", path});
  }
  return true;
}

}  // namespace tidemark
