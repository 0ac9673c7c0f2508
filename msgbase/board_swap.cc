#include "msgbase/board_swap.h"

#include <string>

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

bool Present(State& state, const std::string& name, FileFacts* facts = nullptr) {
  const std::optional<FileStat> stat = StatIfPresent(state, name);
  if (stat && facts != nullptr) *facts = FactsOf(*stat);
  return stat.has_value();
}

// A live file that is still there beside its new file must be the one the
// pack read; anything else was written since (the board system posting after
// a crash), and the new file would lose it.
bool LiveFilesAsRead(State& state, const std::vector<SwapNames>& files) {
  for (const SwapNames& file : files) {
    FileFacts live;
    if (Present(state, file.fresh) && Present(state, file.live, &live) && !(live == file.former)) return false;
  }
  return true;
}

enum class Swap {
  kSwapped,      // renamed in now
  kInPlace,      // no new file left: swapped in before, or never made it to stable storage
  kLeftAsFound,  // someone wrote to the live files since the pack read them
};

// Former live file to the backup name, new file to the live name; a step
// already taken is recognised by the names present and not taken again.
Swap SwapInBoard(State& state, std::string_view path, const JournalEntry& entry) {
  const std::vector<SwapNames> files = NamesOf(path, entry);
  if (!LiveFilesAsRead(state, files)) {
    // A new file that stays is thrown away by the next run's recovery.
    for (const SwapNames& file : files) (void)DeleteFile(state, file.fresh);
    return Swap::kLeftAsFound;
  }
  bool renamed = false;
  for (const SwapNames& file : files) {
    if (!Present(state, file.fresh) || !Present(state, file.live)) continue;
    // An old backup that will not go makes the rename fail, which ends the run.
    (void)DeleteFile(state, file.backup);
    Require(state, RenameFile(state, file.live, file.backup), {"rename", file.live});
  }
  for (const SwapNames& file : files) {
    if (!Present(state, file.fresh)) continue;
    Require(state, RenameFile(state, file.fresh, file.live), {"rename", file.fresh});
    renamed = true;
  }
  return renamed ? Swap::kSwapped : Swap::kInPlace;
}

// After the swaps: a board is in when its former files hold the backup names.
bool SwappedIn(State& state, std::string_view path, const JournalEntry& entry) {
  for (const SwapNames& file : NamesOf(path, entry)) {
    FileFacts backup;
    if (Present(state, file.fresh) || !Present(state, file.backup, &backup) || !(backup == file.former)) return false;
  }
  return true;
}

}  // namespace

BatchFinish FinishBatch(State& state, std::string_view path, const PackJournal& journal) {
  BatchFinish finish;
  std::vector<const JournalEntry*> renumbered;
  for (const JournalEntry& entry : journal.boards) {
    const Swap swap = SwapInBoard(state, path, entry);
    if (swap == Swap::kLeftAsFound) {
      finish.leftAsFound.push_back(entry.board);
      continue;
    }
    if (swap == Swap::kSwapped) finish.swapped.push_back(entry.board);
    if (SwappedIn(state, path, entry)) renumbered.push_back(&entry);
  }
  if (!journal.userFile.empty()) {
    const std::optional<FileStat> users = StatIfPresent(state, journal.userFile);
    if (users && users->identity == journal.userFileIdentity) {
      finish.userFileRenumbered = RenumberLastRead(state, journal.userFile, renumbered);
    }
  }
  // The renames and the replaced user file reach stable storage together:
  // while the journal stands, either order is finished by the next run.
  Require(state, SyncDirectoryOf(state, JournalName(path)), {"write", path});
  // Its removal need not wait for stable storage: a journal that comes back
  // after a power loss finds nothing left to do.
  Require(state, DeleteFile(state, JournalName(path)), {"delete", JournalName(path)});
  return finish;
}

}  // namespace tidemark
