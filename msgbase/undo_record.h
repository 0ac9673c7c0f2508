// What a pack keeps beside a board's backups so that the board can be put
// back as it was before the pack, last-read pointers included: the undo
// record MUnnn.BAK, with a checksum. A restore keeps one for the files it
// turns into backups, so that it can be undone in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"
#include "msgbase/renumbering.h"

namespace tidemark {

struct UndoRecord {
  int16_t board = 0;
  FileFacts formerHeader;  // the backups: the board's files before the swap
  FileFacts formerText;
  FileFacts liveHeader;  // the board's files as the swap left them
  FileFacts liveText;
  // Over the former records: which of them reached the live files.
  Renumbering kept;
  // Over the live records as the swap left them: which came from former
  // records, the j-th of them from the j-th kept one. A pack's all did.
  Renumbering placed;
  // Over the former records: those the command of the pack flagged deleted.
  Renumbering marked;
  // The user file's record length at the swap (0: there was none), and each
  // of its users' pointer for the board before the swap; no pointers when
  // its table has no entry for the board.
  uint32_t userRecordLength = 0;
  std::vector<int16_t> formerPointers;
  // What the swap made of each pointer: kept for a restore; a pack's follow
  // from its renumbering.
  std::vector<int16_t> swappedPointers;

  // The file's bytes, checksum included.
  std::string EncodeTo() const;
  // The bytes before the pointers, for a record of a pack whose pointers
  // (users of them, two bytes each, low byte first) follow, and then the
  // checksum of all, low byte first.
  std::string EncodeHead(std::size_t users) const;
};

// Nothing when the bytes are not a whole record.
std::optional<UndoRecord> DecodeUndoRecord(std::string_view bytes);

// Writes the record under the board's new undo record name, syncing it when asked.
void WriteNewUndoRecord(State& state, std::string_view path, const UndoRecord& record, bool sync);

// The board's undo record, by what its file holds.
struct UndoRecordFile {
  bool present = false;
  std::optional<UndoRecord> record;  // nothing when damaged
};
UndoRecordFile ReadUndoRecord(State& state, std::string_view path, int16_t board);

// Where a restore takes a last-read pointer of the board: a user whose
// pointer is still what the swap made of it gets the former value back;
// another gets the former number of the message it points at now (of the
// nearest one before it that the swap had brought over, for a message the
// restore leaves out; messages added since follow in the order they came);
// 0 and negative pointers stay.
class PointerRestore {
 public:
  // liveCount: the board's records when it is restored.
  PointerRestore(const UndoRecord& record, int16_t liveCount);

  int16_t operator()(std::size_t user, int16_t pointer) const;
  // The records of the restored board: the former ones, then those added since.
  int16_t restoredCount() const { return restoredCount_; }
  int16_t liveCount() const { return liveCount_; }
  const UndoRecord& record() const { return record_; }

 private:
  UndoRecord record_;
  int16_t liveCount_;
  int16_t restoredCount_;
  std::vector<int16_t> swapped_;   // per user of the record
  std::vector<int16_t> formerOf_;  // per live record as the swap left them (from 0)
};

// How a restore's journal entry carries its pointer mapping.
std::string EncodeRestoreStep(const PointerRestore& restore);
std::optional<PointerRestore> DecodeRestoreStep(std::string_view bytes);

}  // namespace tidemark
