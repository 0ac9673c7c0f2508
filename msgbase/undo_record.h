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

// A user's pointer for the board before the swap, kept because a restore
// could not tell it from what the swap made of it (it lay on a message the
// pack dropped, or beyond the board's last).
struct KeptPointer {
  uint32_t user = 0;  // the user's record in the user file, from 0
  int16_t former = 0;
  int16_t swapped = 0;  // what the swap made of it
  bool operator==(const KeptPointer&) const = default;
};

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
  // The user file's record length at the swap (0: there was none) and its
  // whole records then; no users when its table has no entry for the board.
  uint32_t userRecordLength = 0;
  uint32_t users = 0;
  // Whether the kept pointers carry what the swap made of them (a
  // restore's record); a pack's follows from its renumbering.
  bool swapStored = false;
  // By ascending user: every user whose former pointer FormerOf would not
  // give back from the swapped one. Every other user's follows from it.
  std::vector<KeptPointer> keptPointers;

  // What a pack's swap made of a former pointer: it renumbered the pointers
  // only when its count changed.
  int16_t Swapped(int16_t former) const { return kept.ChangesNumbers() ? kept.Map(former) : former; }
  // The former pointer a restore gives a pointer on the board as the swap
  // left it: 0 and negative pointers stay, any other goes to the former
  // number of its message (of the nearest one before it that the swap
  // brought over); nothing for one beyond the live records then.
  std::optional<int16_t> FormerOf(int16_t live) const;
  // Whether a user whose pointer went from former to swapped needs no kept pointer.
  bool Derives(int16_t former, int16_t swapped) const { return FormerOf(swapped) == former; }

  // The file's bytes, checksum included.
  std::string EncodeTo() const;
  // The bytes before the kept pointers: the file holds these, then the kept
  // pointers as KeptPointerEncoder appends them, then the checksum of all,
  // low byte first.
  std::string EncodeHead() const;
};

// Puts kept pointers in the form of the file, a few bytes each: the users
// one after another, by ascending user. Inline, as the writer of a batch's
// records puts them straight into its buffer while it reads the user file.
class KeptPointerEncoder {
 public:
  // The most bytes one pointer takes: its user's gap, its former and its swapped value.
  static constexpr std::size_t kMostBytes = 5 + 3 + 3;

  explicit KeptPointerEncoder(bool swapStored) : swapStored_(swapStored) {}
  // Writes the pointer at out, which has room for kMostBytes; gives the end of what it wrote.
  char* Put(char* out, const KeptPointer& pointer) {
    out = PutCompact(out, pointer.user - nextUser_);
    out = PutPointer(out, static_cast<uint16_t>(pointer.former));
    if (swapStored_) out = PutPointer(out, static_cast<uint16_t>(pointer.swapped));
    nextUser_ = pointer.user + 1;
    return out;
  }
  void Append(std::string& out, const KeptPointer& pointer);

 private:
  // Seven bits to a byte, low bits first, the top bit set on every byte but
  // the last: most numbers take one or two bytes.
  static char* PutCompact(char* out, uint32_t value) {
    for (; value >= 0x80; value >>= 7) *out++ = static_cast<char>(0x80 | (value & 0x7f));
    *out++ = static_cast<char>(value);
    return out;
  }
  // The same for a pointer, without a branch on it: pointers take one or two
  // bytes about as often, which no branch predicts. Three bytes are written,
  // those that count first; kMostBytes leaves room for them.
  static char* PutPointer(char* out, uint16_t value) {
    const int two = value >= 0x80;
    const int three = value >= 0x4000;
    out[0] = static_cast<char>((value & 0x7f) | (two << 7));
    out[1] = static_cast<char>(((value >> 7) & 0x7f) | (three << 7));
    out[2] = static_cast<char>(value >> 14);
    return out + 1 + two + three;
  }

  bool swapStored_;
  uint32_t nextUser_ = 0;  // the first user the next one may be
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
  PointerRestore(UndoRecord record, int16_t liveCount);

  int16_t operator()(std::size_t user, int16_t pointer) const;
  // The records of the restored board: the former ones, then those added since.
  int16_t restoredCount() const { return restoredCount_; }
  int16_t liveCount() const { return liveCount_; }
  const UndoRecord& record() const { return record_; }

 private:
  UndoRecord record_;
  int16_t liveCount_;
  int16_t restoredCount_;
};

// How a restore's journal entry carries its pointer mapping.
std::string EncodeRestoreStep(const PointerRestore& restore);
std::optional<PointerRestore> DecodeRestoreStep(std::string_view bytes);

}  // namespace tidemark
