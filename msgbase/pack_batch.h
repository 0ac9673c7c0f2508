// A batch of packs in one board directory, committed together: the new files
// of every board are written and put on stable storage first, then a journal
// naming them is synced, then every board is swapped in, the user file is
// renumbered in one pass, and the journal is removed. A crash before the
// journal leaves every board as it was; a crash after it leaves a batch the
// next run finishes. Memory stays flat: a batch keeps only each board's
// renumbering, a bit per record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/board_checks.h"
#include "msgbase/pack_journal.h"
#include "msgbase/pack_request.h"

namespace tidemark {

// A board's two live files as one look found them (nothing where it found no
// file): the room check and the pack go by the same look.
struct LiveFiles {
  int16_t board = 0;
  std::optional<FileStat> header;
  std::optional<FileStat> text;
};

class PackBatch {
 public:
  // kEachFile syncs each new file as it is closed (one board); kFileSystem
  // syncs the whole batch at once when it commits (a pass over many boards).
  enum class Sync { kEachFile, kFileSystem };

  PackBatch(State& state, std::string path, Sync sync);
  // Throws away the new files of a batch that never committed.
  ~PackBatch();
  PackBatch(const PackBatch&) = delete;
  PackBatch& operator=(const PackBatch&) = delete;

  // Writes the board's new files; Commit gives its result, and may still
  // leave the board (changed meanwhile).
  void Add(const PackRequest& request) { Add(request, Look(request.board)); }
  // The same, from a look just taken.
  void Add(const PackRequest& request, const LiveFiles& look);
  LiveFiles Look(int16_t board);
  // A board whose new files the caller writes instead of a pack (a restore):
  // the writer fills the journal entry and the result, and gives why the
  // board is left as it is, or nothing. Its new files go if it is left or the
  // batch never commits.
  using NewFilesWriter = std::function<std::optional<std::string>(PackResult& result, JournalEntry& entry)>;
  void AddWritten(int16_t board, BoardOutcome::Action writtenAs, const NewFilesWriter& write);
  // True once the batch holds as much as one crash should cost.
  bool Full() const;
  // False when the file system has too little free space for the board's new files beside those
  // the batch holds: the batch is then committed first. An empty batch has room for any board.
  bool HasRoomFor(const LiveFiles& look);
  // Puts the batch in place; the final result of every board added, in order.
  std::vector<PackResult> Commit();

 private:
  struct Pending {
    JournalEntry entry;
    std::size_t result;  // index into results_
    Renumbering marked;  // for a pack's undo record
  };
  void Prepare(const PackRequest& request, const LiveFiles& look, PackResult& result);
  void RemoveEmptyBoard(PackResult& result);
  void WriteNewFiles(const PackRequest& request, PackResult& result, const FileFacts& formerHeader,
                     const FileFacts& formerText);
  void CommitPending();
  void WriteUndoRecordsOfPacks();
  bool LiveFilesUnchanged(const JournalEntry& entry);
  // Gives a new file the permissions of the live one and returns its facts as written.
  FileFacts NewFileFacts(const std::string& live, const std::string& fresh);
  // Reports why the board is left as it is and makes the result say so.
  void Leave(PackResult& result, std::string why);
  // Removes a board's new files and forgets it.
  void Discard(int16_t board);
  void RecordOutcome(const PackResult& result, BoardOutcome::Action packedAs);

  State& state_;
  std::string path_;
  Sync sync_;
  // A run that deletes the backups keeps no record to put them back.
  bool keepsUndo_;
  std::vector<Pending> pending_;
  std::vector<PackResult> results_;
  std::vector<BoardOutcome::Action> packedAs_;
  uint64_t bytesWritten_ = 0;
  std::size_t renumberingBytes_ = 0;
  bool journalWritten_ = false;
  // Looked at once, when the first board is about to be written.
  std::optional<WriteChecks> checks_;
};

// Packs one board as a batch of its own. The caller holds the directory's lock.
PackResult PackBoard(State& state, const PackRequest& request);

// -B after a pack: the board's backups go, unless they hold a message the
// pack dropped as damaged, whose text they are the last copy of.
void DeleteBackupsAfterPack(State& state, const PackResult& result, std::string_view path);

}  // namespace tidemark
