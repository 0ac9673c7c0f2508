// Putting a committed batch of packs in place, rerunnable after a crash.
#include "msgbase/board_swap.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "msgbase/board_carry.h"
#include "msgbase/board_files.h"
#include "msgbase/board_report.h"
#include "msgbase/last_read_pass.h"
#include "msgbase/swap_step.h"

namespace tidemark {
namespace {

// One board of the batch as a look at its names found it.
struct BoardLook {
  const JournalEntry* entry;
  std::vector<SwapFile> files;
  std::vector<SwapLook> looks;  // one per file, as files
};

// The backup name tells a step only when it holds the former file, which only a swap gives it, and the
// host sees every name a swap gave: a miss leads to the step that a file of someone else's there leads
// to, so it needs no second look (which lists the directory afresh, for every board of a first pack).
std::optional<FileStat> LookAtBackup(State& state, const std::string& name) {
  FileStat stat;
  const int code = StatFile(state, name, stat);
  if (code == dos::kOk) return stat;
  if (code == dos::kFileNotFound) return std::nullopt;
  throw FatalError(code, state.location, {"find", name}, state.host.files.LastError());
}

SwapLook LookAt(State& state, const SwapFile& file, NewFiles newFiles) {
  const Held fresh =
      newFiles == NewFiles::kAsJournalled ? Held::kWritten : WhatIs(StatIfPresent(state, file.fresh), file);
  return Classify(WhatIs(StatIfPresent(state, file.live), file), WhatIs(LookAtBackup(state, file.backup), file),
                  fresh);
}

BoardLook LookAt(State& state, std::string_view path, const JournalEntry& entry, NewFiles newFiles) {
  BoardLook board{&entry, SwapFilesOf(path, entry), {}};
  for (const SwapFile& file : board.files) board.looks.push_back(LookAt(state, file, newFiles));
  return board;
}

// Every board's former files under their live names only, and some new file
// missing or cut short: the journal reached stable storage before all the new
// files' names or bytes did, which only a power loss before the swap leaves.
// A swap begins only once all of them are there, so nothing was swapped.
bool NeverCommitted(const std::vector<BoardLook>& boards) {
  bool newFileMissing = false;
  for (const BoardLook& board : boards) {
    for (const SwapLook& look : board.looks) {
      if (look.step != Step::kUntouched && look.step != Step::kToBackUp && look.step != Step::kNotWhole) return false;
      newFileMissing = newFileMissing || look.step != Step::kToBackUp;
    }
  }
  return newFileMissing;
}

enum class Plan {
  kNothing,  // never swapped, or put back before: the former files are in place
  kPutBack,  // left, or half put back: the former files go back under the live names
  kForward,  // the swap is made or finished
  kUnknown,  // the names fit no step: nothing may be done
};

Plan PlanOf(const BoardLook& board) {
  bool untouched = false;
  bool allUntouched = true;
  bool swappedIn = false;
  bool changed = false;
  for (const SwapLook& look : board.looks) {
    if (look.step == Step::kUnknown || look.step == Step::kNotWhole) return Plan::kUnknown;
    untouched = untouched || look.step == Step::kUntouched;
    allUntouched = allUntouched && look.step == Step::kUntouched;
    swappedIn = swappedIn || (look.step != Step::kToBackUp && look.step != Step::kLinked);
    changed = changed || look.live == Held::kFormerChanged;
  }
  if (allUntouched) return Plan::kNothing;
  // A board half put back goes all the way back; so does one the board system wrote to before
  // any of its files was swapped in, which the next pack takes as it is then.
  if (untouched || (!swappedIn && changed)) return Plan::kPutBack;
  return Plan::kForward;
}

// --- Putting back, through the host alone: it also runs while the run is ending.

// 0 and the facts, 53 when the name holds nothing, or the failure.
int LookThroughHost(FileSystem& host, const std::string& name, std::optional<FileStat>& stat) {
  FileStat facts;
  const int code = StatOf(host, name, facts);
  stat.reset();
  if (code == dos::kOk) stat = facts;
  return code == dos::kFileNotFound ? dos::kOk : code;
}

// Makes way under the live name for the former file: what stands there is
// the new file as the pack wrote it (dropped) or something the board system
// wrote (kept under the aside name).
int ClearLiveName(FileSystem& host, const SwapFile& file, Held live) {
  if (live == Held::kWritten || live == Held::kNothing) return dos::kOk;
  return host.Rename(file.live, file.aside);
}

int PutBackFile(FileSystem& host, const SwapFile& file) {
  std::optional<FileStat> live, backup, fresh;
  for (auto [name, stat] : {std::pair{&file.live, &live}, {&file.backup, &backup}, {&file.fresh, &fresh}}) {
    if (int code = LookThroughHost(host, *name, *stat)) return code;
  }
  const SwapLook look = Classify(WhatIs(live, file), WhatIs(backup, file), WhatIs(fresh, file));
  int code = dos::kOk;
  switch (look.step) {
    case Step::kToBackUp: break;
    // The backup name is a second name of the live file (a new file that went missing after the
    // link leaves that too).
    case Step::kUntouched:
      if (IsFormer(look.backup)) code = host.Remove(file.backup);
      break;
    case Step::kLinked: code = host.Remove(file.backup); break;
    case Step::kMovedAside:
    case Step::kLiveNameTaken:
    case Step::kSwapped:
      if (!IsFormer(look.backup)) return dos::kDeviceIoError;  // the former file is gone: no way back
      code = ClearLiveName(host, file, look.live);
      if (code == dos::kOk) code = look.live == Held::kWritten ? host.Replace(file.backup, file.live)
                                                                 : host.Rename(file.backup, file.live);
      break;
    case Step::kNotWhole:
    case Step::kUnknown: return dos::kDeviceIoError;
  }
  if (code == dos::kOk && look.fresh == Held::kWritten) code = host.Remove(file.fresh);
  return code;
}

// True when both former files are under the live names again, the new files gone.
bool PutBackBoard(FileSystem& host, std::string_view path, const JournalEntry& entry) {
  bool back = true;
  for (const SwapFile& file : SwapFilesOf(path, entry)) back = PutBackFile(host, file) == dos::kOk && back;
  // The board's new undo record has nothing to undo then; the former one stays with the backups.
  if (back) {
    const int code = host.Remove(NewUndoRecordName(path, entry.board));
    back = code == dos::kOk || code == dos::kFileNotFound;
  }
  return back;
}

void PutBackOrEndRun(State& state, std::string_view path, const JournalEntry& entry) {
  if (!PutBackBoard(state.host.files, path, entry)) {
    throw FatalError(dos::kDeviceIoError, state.location, {"rename", HeaderBackupName(path, entry.board)});
  }
}

// After a failure: every board of the batch back as it was, then the journal
// goes, so that the run that ends leaves nothing half-done. A board that
// cannot be put back keeps the journal for the next run.
void PutBackBatch(FileSystem& host, std::string_view path, const PackJournal& journal) {
  bool allBack = true;
  for (const JournalEntry& entry : journal.boards) allBack = PutBackBoard(host, path, entry) && allBack;
  // The journal goes only once the boards are back on stable storage.
  if (allBack && host.SyncDirectory(JournalName(path)) == dos::kOk) host.Remove(JournalName(path));
}

// --- Going forward.

// The new file takes a live name that a rename order left free; a file the
// board system made there meanwhile is kept under a name of its own, which
// is returned ("" when there was none).
std::string RenameIntoFreeName(State& state, std::string_view path, int16_t board, const SwapFile& file) {
  int code = RenameFile(state, file.fresh, file.live);
  std::string aside;
  if (code == dos::kFileAlreadyExists) {
    EndRunOnFailure(state, RenameFile(state, file.live, file.aside), {"rename", file.live});
    ReportBoardEvent(state, board, path, ": a file made under " + file.live + " while the pack swapped it in is kept as " +
                                             file.aside);
    aside = file.aside;
    code = RenameFile(state, file.fresh, file.live);
  }
  EndRunOnFailure(state, code, {"rename", file.fresh});
  return aside;
}

// Makes each step not yet taken; true when a new file was renamed in now.
bool SwapForward(State& state, std::string_view path, BoardLook& board, SetAside& aside) {
  const int16_t number = board.entry->board;
  // The former files get their backup names first, as second names where the file system
  // allows, so that the live names are never missing.
  bool linksRefused = false;
  for (std::size_t i = 0; i < board.files.size() && !linksRefused; ++i) {
    const SwapFile& file = board.files[i];
    if (board.looks[i].step != Step::kToBackUp) continue;
    // An old backup that will not go makes the link fail, which ends the run. It goes even where the
    // look found none: a look may miss a file another process made a moment before.
    (void)DeleteFile(state, file.backup);
    const int code = LinkFile(state, file.live, file.backup);
    linksRefused = code == dos::kIllegalFunctionCall;
    if (!linksRefused) {
      EndRunOnFailure(state, code, {"link", file.live});
      board.looks[i].step = Step::kLinked;
    }
  }
  // A live name is freed only while both new files stand as they were written: one gone would
  // leave it free.
  for (std::size_t i = 0; i < board.files.size() && linksRefused; ++i) {
    const SwapFile& file = board.files[i];
    if (board.looks[i].step != Step::kSwapped && WhatIs(StatIfPresent(state, file.fresh), file) != Held::kWritten) {
      throw FatalError(dos::kFileNotFound, state.location, {"find", file.fresh});
    }
  }
  for (std::size_t i = 0; i < board.files.size() && linksRefused; ++i) {
    const SwapFile& file = board.files[i];
    if (board.looks[i].step != Step::kToBackUp) continue;
    (void)DeleteFile(state, file.backup);
    EndRunOnFailure(state, RenameFile(state, file.live, file.backup), {"rename", file.live});
    board.looks[i].step = Step::kMovedAside;
  }
  // Then the new files take the live names, one rename after the other.
  bool renamed = false;
  for (std::size_t i = 0; i < board.files.size(); ++i) {
    const SwapFile& file = board.files[i];
    switch (board.looks[i].step) {
      case Step::kLinked:
        EndRunOnFailure(state, ReplaceFile(state, file.fresh, file.live), {"rename", file.fresh});
        renamed = true;
        break;
      case Step::kMovedAside:
      case Step::kLiveNameTaken:
        (i == 0 ? aside.header : aside.text) = RenameIntoFreeName(state, path, number, file);
        renamed = true;
        break;
      default: break;
    }
  }
  return renamed;
}

// The undo record follows the backups: the batch's new one takes the place of
// the record of the backups the swap replaced, or that record goes. Taken
// again after a crash, it finds the new record already in place: a new
// record the replace misses is taken for placed only once a fresh look agrees.
void PlaceUndoRecord(State& state, std::string_view path, const JournalEntry& entry) {
  const std::string record = UndoRecordName(path, entry.board);
  const std::string fresh = NewUndoRecordName(path, entry.board);
  if (!entry.undoRecord) {
    (void)DeleteFile(state, record);
    return;
  }
  int code = ReplaceFile(state, fresh, record);
  if (code == dos::kFileNotFound) {
    if (!StatIfPresent(state, fresh)) return;
    code = ReplaceFile(state, fresh, record);
  }
  EndRunOnFailure(state, code, {"replace", record});
}

// The renames reach stable storage before the journal goes: while it stands,
// the next run finishes them. The journal's own removal need not wait for
// stable storage: a journal that comes back after a power loss finds nothing
// left to do, its pass done, by the crash record's absence for one whose
// record was made with it; one of the earlier layout, whose absent record
// means a pass not begun, goes durably before its record.
void RemoveJournalAndPassRecord(State& state, std::string_view path, const PackJournal& journal) {
  const std::string name = JournalName(path);
  if (journal.passRecordAtCommit) (void)DeleteFile(state, LastReadProgressName(path));
  EndRunOnFailure(state, SyncDirectoryOf(state, name), {"write", path});
  EndRunOnFailure(state, DeleteFile(state, name), {"delete", name});
  if (!journal.passRecordAtCommit) (void)RemoveLastReadProgress(state, path);
}

}  // namespace

BatchFinish FinishBatch(State& state, std::string_view path, const PackJournal& journal, NewFiles newFiles) {
  // From the commit on, a stop signal waits until the batch is in place.
  InterruptHold hold(state);
  BatchFinish finish;
  std::vector<const JournalEntry*> renumbered;
  try {
    std::vector<BoardLook> boards;
    for (const JournalEntry& entry : journal.boards) boards.push_back(LookAt(state, path, entry, newFiles));
    if (NeverCommitted(boards)) {
      finish.neverCommitted = true;
      return finish;
    }
    for (const BoardLook& board : boards) {
      if (PlanOf(board) == Plan::kUnknown) {
        finish.unrecognised = true;
        return finish;
      }
    }
    for (BoardLook& board : boards) {
      const int16_t number = board.entry->board;
      switch (PlanOf(board)) {
        case Plan::kNothing: break;
        case Plan::kPutBack:
          PutBackOrEndRun(state, path, *board.entry);
          finish.leftAsFound.push_back(number);
          break;
        case Plan::kForward: {
          SetAside aside;
          const bool renamed = SwapForward(state, path, board, aside);
          if (CarryPostsIntoBoard(state, path, *board.entry, aside) == Carry::kNotAnAppend) {
            PutBackOrEndRun(state, path, *board.entry);
            finish.leftAsFound.push_back(number);
            break;
          }
          if (renamed) finish.swapped.push_back(number);
          renumbered.push_back(board.entry);
          break;
        }
        case Plan::kUnknown: break;
      }
    }
  } catch (...) {
    PutBackBatch(state.host.files, path, journal);
    throw;
  }
  finish.userFileRenumbered = RenumberLastRead(state, path, journal, renumbered);
  for (const JournalEntry& entry : journal.boards) {
    if (std::find(renumbered.begin(), renumbered.end(), &entry) != renumbered.end()) {
      PlaceUndoRecord(state, path, entry);
    } else {
      // A new record beside a board that stays as it was (put back, or never swapped) is of no use.
      (void)DeleteFile(state, NewUndoRecordName(path, entry.board));
    }
  }
  RemoveJournalAndPassRecord(state, path, journal);
  return finish;
}

}  // namespace tidemark
