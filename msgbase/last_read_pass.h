// One pass over the user file that renumbers the last-read pointers of every
// board a batch of packs renumbered.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/last_read_progress.h"
#include "msgbase/pack_journal.h"
#include "msgbase/undo_record.h"
#include "msgbase/user_file.h"

namespace tidemark {

// The new pointer by a table of the new pointers of 0 to entries - 1 and
// beyond, that of any pointer past them: 0 and negative pointers stay.
inline int16_t MapByTable(const int16_t* table, uint16_t entries, int16_t beyond, int16_t pointer) {
  // A negative pointer, as unsigned, lies beyond every table.
  if (const auto entry = static_cast<uint16_t>(pointer); entry < entries) return table[entry];
  return pointer <= 0 ? pointer : beyond;
}

// One board's renumbering as the pass applies it to every user: a table of
// each pointer's new value while the pass's tables fit their budget (a pass
// over hundreds of boards looks a pointer up per board per user), the
// renumbering's own bits beyond it. Both give what Renumbering::Map gives.
// A restore's pointers go back by the user's own former pointer.
class PointerMap {
 public:
  PointerMap(const JournalEntry& entry, bool tabled);
  PointerMap(PointerMap&&) noexcept;
  ~PointerMap();

  // The new pointer of the user of record number user (from 0).
  int16_t operator()(std::size_t user, int16_t pointer) const {
    return table_ != nullptr ? MapByTable(table_, entries_, beyond_, pointer) : Untabled(user, pointer);
  }

  // Of the board's pointer in a user record.
  std::size_t offset() const { return offset_; }
  // The new pointers of 0 to the old count, empty when the map is not tabled, and of one beyond.
  std::span<const int16_t> table() const { return {table_, entries_}; }
  int16_t beyond() const { return beyond_; }

 private:
  struct Source;  // what the map is made from, and the table's storage

  int16_t Untabled(std::size_t user, int16_t pointer) const;

  // What every pointer looks at, in few bytes: a pass goes through hundreds of maps per user.
  const int16_t* table_ = nullptr;  // entries 0 to the old count, or none
  uint16_t entries_ = 0;
  int16_t beyond_ = 0;  // the new pointer of one beyond the old count
  uint16_t offset_;
  std::unique_ptr<const Source> source_;
};

// True when some board of the batch changes the pointers of this user file.
bool OwesLastReadPass(const UserFile& users, const std::vector<const JournalEntry*>& boards);

// Renumbers, in place, the last-read pointers the journal's batch owes in
// the user file of the directory path: the boards swapped in, or those of a
// pass an earlier run began. The file goes a span of records at a time: the
// span's old pointer bytes go to the crash record (LASTREAD.JNL), which is
// synced; then, the file read afresh a piece of about 1 MiB of pointer bytes
// at a time, each record's pointers that still hold their old values are
// renumbered, only the pointer bytes that change, one write per record; then
// the user file is synced. A pass cut short is taken up again from its crash
// record, so every pointer is renumbered once. Records the file did not hold
// when the batch committed, and every other byte, are left as the board system
// wrote them. A file that is not the one the journal names (copied or replaced
// since) is left with a line. spanBudget: the old pointer bytes one crash
// record holds at most. True when some pointer was written.
bool RenumberLastRead(State& state, std::string_view path, const PackJournal& journal,
                      const std::vector<const JournalEntry*>& swappedIn, std::size_t spanBudget = kSpanBudget);

// The batch's journal, written by the constructor. When the batch owes a
// user-file pass, the pass's crash record is made first, empty, so that the
// directory sync that commits the journal puts the record's name on stable
// storage too and the pass needs only the record's own syncs. An empty record
// guards nothing once the journal is gone: one still empty when the commit
// unwinds goes then (RemoveEmptyPassRecord), so that the run leaves no file of
// its own; beside a journal that stays, it says that the pass is still owed.
class JournalWithPassRecord {
 public:
  JournalWithPassRecord(State& state, std::string_view path, const PackJournal& journal);
  ~JournalWithPassRecord();
  JournalWithPassRecord(const JournalWithPassRecord&) = delete;
  JournalWithPassRecord& operator=(const JournalWithPassRecord&) = delete;

 private:
  void RemoveEmptyRecord();

  State& state_;
  std::string record_;  // the record's name; empty when the batch owes no pass
  int unwinding_;       // exceptions in flight when the journal was written
};

// Removes an empty crash record of the directory path once its journal is
// gone, that removal being put on stable storage first. The host is used
// directly: the run may be ending.
void RemoveEmptyPassRecord(FileSystem& host, std::string_view path);

// Removes the crash record of a pass once the journal it served is gone, that
// removal being put on stable storage first; true when there was one.
bool RemoveLastReadProgress(State& state, std::string_view path);

}  // namespace tidemark
