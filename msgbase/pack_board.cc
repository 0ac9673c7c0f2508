#include "msgbase/pack_board.h"

#include <algorithm>
#include <string>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "msgbase/adjust_last_read.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"
#include "msgbase/msg_header.h"
#include "msgbase/pack_copy.h"

namespace tidemark {
namespace {

struct BoardNames {
  explicit BoardNames(const State& state)
      : header(HeaderFileName(state.boardPath, state.currentBoard)),
        text(TextFileName(state.boardPath, state.currentBoard)),
        headerBackup(HeaderBackupName(state.boardPath, state.currentBoard)),
        textBackup(TextBackupName(state.boardPath, state.currentBoard)) {}
  std::string header;
  std::string text;
  std::string headerBackup;
  std::string textBackup;
};

// What a pack has done to the board's files so far, so that a pack that
// cannot finish puts the board back under its own names. The run is ending
// when this is needed, so the host is used directly and its results ignored.
struct BoardRestore {
  bool headerRenamed = false;
  bool textRenamed = false;
  bool textBackupCreated = false;  // opening the backup of a missing text file made it
  bool newFilesCreated = false;

  void Undo(Host& host, const BoardNames& names) const {
    if (newFilesCreated) {
      host.Remove(names.header);
      host.Remove(names.text);
    }
    if (textRenamed) {
      host.Rename(names.textBackup, names.text);
    } else if (textBackupCreated) {
      host.Remove(names.textBackup);
    }
    if (headerRenamed) host.Rename(names.headerBackup, names.header);
  }
};

// Deletes or renames through the trap. Only a missing file may be passed
// over; any other failure, even one the trap lets pass, would have the pack
// read a stale backup or write over a live file, so it ends the run.
bool Checked(int code) {
  if (code != dos::kOk && code != dos::kFileNotFound) throw FatalError{code, location::kPackBoard};
  return code == dos::kOk;
}

// A rename that reports its source missing is believed only once the file is
// seen to be gone: renaming away a board file that is still there is the
// only way to back it up, and going on without the backup would lose it.
bool RenameToBackup(State& state, const std::string& from, const std::string& to) {
  if (Checked(RenameFile(state, from, to))) return true;
  if (TestPresence(state, from) == dos::kFileAlreadyExists) throw FatalError{dos::kFileNotFound, location::kPackBoard};
  return false;
}

// False when the header file has gone since it was found: nothing to pack.
bool MakeBackups(State& state, const BoardNames& names, BoardRestore& restore) {
  Checked(DeleteFile(state, names.headerBackup));
  Checked(DeleteFile(state, names.textBackup));
  restore.headerRenamed = RenameToBackup(state, names.header, names.headerBackup);
  if (!restore.headerRenamed) return false;
  restore.textRenamed = RenameToBackup(state, names.text, names.textBackup);
  return true;
}

// Writes the surviving messages into new board files; false when the board
// was found empty and removed instead.
bool RebuildBoard(State& state, const BoardNames& names, BoardRestore& restore) {
  RecordFile oldHeaders(state, kHeaderSize);
  File oldTexts(state);
  // A file left unopened fails its first use with 52.
  (void)oldHeaders.Open(names.headerBackup);
  (void)oldTexts.Open(names.textBackup, OpenMode::kReadWrite);
  restore.textBackupCreated = !restore.textRenamed;
  if (oldTexts.Length() == 0 || oldHeaders.file().Length() == 0) {
    oldHeaders.Close();
    oldTexts.Close();
    (void)DeleteFile(state, names.headerBackup);
    (void)DeleteFile(state, names.textBackup);
    return false;
  }

  RecordFile newHeaders(state, kHeaderSize);
  File newTexts(state);
  restore.newFilesCreated = true;
  (void)newHeaders.Open(names.header);
  (void)newTexts.Open(names.text, OpenMode::kReadWrite);

  // The oversized check before the backups keeps the count within msgMap.
  state.oldMsgCount = static_cast<int16_t>(std::min<int64_t>(oldHeaders.RecordCount(), kMaxPackRecords));
  state.msgMap[0] = 0;
  PackFiles files{oldHeaders, oldTexts, newHeaders, newTexts};
  CopySurvivors(state, files);
  state.newMsgCount = static_cast<int16_t>(newHeaders.RecordCount());

  // On stable storage before the pack counts as done, so that a power loss
  // cannot leave a partial board beside its backups.
  newTexts.Sync();
  newHeaders.file().Sync();
  (void)SyncDirectoryOf(state, names.header);
  newTexts.Close();
  newHeaders.Close();
  oldTexts.Close();
  oldHeaders.Close();
  return true;
}

}  // namespace

void PackBoard(State& state) {
  LocationMark mark(state, location::kPackBoard);
  state.packRemovedBoard = false;
  const BoardNames names(state);
  const std::optional<uint64_t> found = FindFileSize(state, names.header);
  if (!found) return;
  const auto size = static_cast<uint32_t>(*found);

  if (state.verifyBeforePack > 0 && HasDeletedMsgs(state) == 0) return;
  if (ReportOversizedBoard(state, RecordCountOf(size, kHeaderSize))) return;
  state.boardPacked = 1;

  BoardRestore restore;
  try {
    if (!MakeBackups(state, names, restore)) return;
    if (!RebuildBoard(state, names, restore)) {
      state.packRemovedBoard = true;
      return;
    }
  } catch (...) {
    // Whatever ends the run here, the board keeps its former content.
    restore.Undo(state.host, names);
    throw;
  }
  if (state.newMsgCount != state.oldMsgCount) AdjustLastRead(state);
}

int16_t HasDeletedMsgs(State& state) {
  LocationMark mark(state, location::kHasDeletedMsgs);
  RecordFile headers(state, kHeaderSize);
  (void)headers.Open(HeaderFileName(state.boardPath, state.currentBoard));  // unopened: 52 on first use
  int16_t found = 0;
  if (headers.file().Length() >= kHeaderSize) {
    MsgHeader header;
    const int64_t count = headers.RecordCount();
    for (int64_t r = 1; r <= count && found == 0; ++r) {
      headers.Read(r, header.bytes.data());
      if (header.HasFlag(FlagDeleted)) found = 1;
    }
  }
  headers.Close();
  return found;
}

bool ReportOversizedBoard(State& state, int64_t recordCount) {
  if (recordCount <= kMaxPackRecords) return false;
  const std::string report = "Board #" + Decimal(state.currentBoard) + " [" + state.boardPath + "] holds " +
                             Decimal(recordCount) + " msgs, more than " + Decimal(kMaxPackRecords) +
                             ": not packed";
  ShowMsg(state, " ");
  ShowMsg(state, report);
  LogMsg(state, report);
  return true;
}

}  // namespace tidemark
