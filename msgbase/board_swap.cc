// Putting a committed batch of packs in place, rerunnable after a crash.
#include "msgbase/board_swap.h"

#include <optional>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "msgbase/board_files.h"
#include "msgbase/last_read_pass.h"

namespace tidemark {
namespace {

// The three names one file of a board goes by during a swap.
struct SwapNames {
  std::string live;
  std::string backup;
  std::string fresh;
  FileFacts former;
};

std::vector<SwapNames> NamesOf(std::string_view path, const JournalEntry& entry) {
  return {
      {HeaderFileName(path, entry.board), HeaderBackupName(path, entry.board), NewHeaderName(path, entry.board),
       entry.formerHeader},
      {TextFileName(path, entry.board), TextBackupName(path, entry.board), NewTextName(path, entry.board),
       entry.formerText},
  };
}

// What one look at a file's names found.
struct SwapState {
  SwapNames names;
  std::optional<FileStat> fresh;
  std::optional<FileStat> live;
};

bool IsFormer(const std::optional<FileStat>& stat, const FileFacts& former) {
  return stat && FactsOf(*stat) == former;
}

enum class Swap {
  kSwapped,      // renamed in now
  kInPlace,      // no new file left: swapped in before, or never made it to stable storage
  kLeftAsFound,  // someone wrote to the live files since the pack read them
};

// Former live file to the backup name, new file to the live name; a step
// already taken is recognised by the names present and not taken again.
// swappedIn says whether the board's former files now hold the backup names.
Swap SwapInBoard(State& state, std::string_view path, const JournalEntry& entry, bool& swappedIn) {
  std::vector<SwapState> files;
  for (SwapNames& names : NamesOf(path, entry)) {
    SwapState file{std::move(names), {}, {}};
    file.fresh = StatIfPresent(state, file.names.fresh);
    file.live = StatIfPresent(state, file.names.live);
    files.push_back(std::move(file));
  }
  // A live file still there beside its new file must be the one the pack
  // read; anything else was written since (the board system posting after a
  // crash), and the new file would lose it.
  for (const SwapState& file : files) {
    if (file.fresh && file.live && !IsFormer(file.live, file.names.former)) {
      // A new file that stays is thrown away by the next run's recovery.
      for (const SwapState& other : files) (void)DeleteFile(state, other.names.fresh);
      swappedIn = false;
      return Swap::kLeftAsFound;
    }
  }
  bool renamed = false;
  swappedIn = true;
  for (const SwapState& file : files) {
    if (file.fresh && file.live) {
      // An old backup that will not go makes the rename fail, which ends the run.
      (void)DeleteFile(state, file.names.backup);
      EndRunOnFailure(state, RenameFile(state, file.names.live, file.names.backup), {"rename", file.names.live});
    } else {
      // Moved to the backup name by an earlier run, or swapped in before:
      // the backup name must hold the former file.
      swappedIn = swappedIn && IsFormer(StatIfPresent(state, file.names.backup), file.names.former);
    }
  }
  for (const SwapState& file : files) {
    if (!file.fresh) continue;
    EndRunOnFailure(state, RenameFile(state, file.names.fresh, file.names.live), {"rename", file.names.fresh});
    renamed = true;
  }
  return renamed ? Swap::kSwapped : Swap::kInPlace;
}

// The undo record follows the backups: the batch's new one takes the place of
// the record of the backups the swap replaced, or that record goes. Taken
// again after a crash, it finds the new record already in place.
void PlaceUndoRecord(State& state, std::string_view path, const JournalEntry& entry) {
  const std::string record = UndoRecordName(path, entry.board);
  const std::string fresh = NewUndoRecordName(path, entry.board);
  if (!entry.undoRecord) {
    (void)DeleteFile(state, record);
  } else if (StatIfPresent(state, fresh)) {
    EndRunOnFailure(state, ReplaceFile(state, fresh, record), {"replace", record});
  }
}

}  // namespace

BatchFinish FinishBatch(State& state, std::string_view path, const PackJournal& journal) {
  BatchFinish finish;
  std::vector<const JournalEntry*> renumbered;
  for (const JournalEntry& entry : journal.boards) {
    bool swappedIn = false;
    const Swap swap = SwapInBoard(state, path, entry, swappedIn);
    if (swap == Swap::kLeftAsFound) finish.leftAsFound.push_back(entry.board);
    if (swap == Swap::kSwapped) finish.swapped.push_back(entry.board);
    if (swappedIn) renumbered.push_back(&entry);
    // A new record left beside a board that stays as it was is of no use.
    if (swap == Swap::kLeftAsFound) (void)DeleteFile(state, NewUndoRecordName(path, entry.board));
  }
  if (!journal.userFile.empty()) {
    const std::optional<FileStat> users = StatIfPresent(state, journal.userFile);
    if (users && users->identity == journal.userFileIdentity) {
      finish.userFileRenumbered = RenumberLastRead(state, journal.userFile, renumbered);
    }
  }
  for (const JournalEntry* entry : renumbered) PlaceUndoRecord(state, path, *entry);
  // The renames and the replaced user file reach stable storage together:
  // while the journal stands, either order is finished by the next run.
  EndRunOnFailure(state, SyncDirectoryOf(state, JournalName(path)), {"write", path});
  // Its removal need not wait for stable storage: a journal that comes back
  // after a power loss finds nothing left to do.
  EndRunOnFailure(state, DeleteFile(state, JournalName(path)), {"delete", JournalName(path)});
  return finish;
}

}  // namespace tidemark
