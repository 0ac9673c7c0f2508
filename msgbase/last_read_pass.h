// One pass over the user file that renumbers the last-read pointers of every
// board a batch of packs renumbered.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"
#include "msgbase/undo_record.h"
#include "msgbase/user_file.h"

namespace tidemark {

// One board's renumbering as the pass applies it to every user: a table of
// each pointer's new value while the pass's tables fit their budget (a pass
// over hundreds of boards looks a pointer up per board per user), the
// renumbering's own bits beyond it. Both give what Renumbering::Map gives.
// A restore's pointers go back by the user's own former pointer.
class PointerMap {
 public:
  PointerMap(const JournalEntry& entry, bool tabled);

  // The new pointer of the user of record number user (from 0).
  int16_t operator()(std::size_t user, int16_t pointer) const {
    if (restore_) return (*restore_)(user, pointer);
    if (leaveAlone_) return pointer;
    if (table_.empty()) return renumbering_->Map(pointer);
    if (pointer <= 0) return pointer;
    if (static_cast<std::size_t>(pointer) >= table_.size()) return renumbering_->newCount();
    return table_[static_cast<std::size_t>(pointer)];
  }

  std::size_t offset;  // of the board's pointer in a user record

 private:
  const Renumbering* renumbering_;
  std::vector<int16_t> table_;  // entries 0 to the old count, or empty
  std::optional<PointerRestore> restore_;
  bool leaveAlone_ = false;  // a restore whose mapping does not read: no pointer is guessed
};

// True when some board of the batch changes the pointers of this user file.
bool OwesLastReadPass(const UserFile& users, const std::vector<const JournalEntry*>& boards);

// Renumbers, in place, the last-read pointers the journal's batch owes in
// the user file of the directory path: the boards swapped in, or those of a
// pass an earlier run began. Only the pointer bytes that change are written,
// one write per record, a chunk of records at a time after its crash record
// (LASTREAD.JNL) is on stable storage, the user file synced after each chunk;
// a pass cut short is taken up again from its crash record, so every pointer
// is renumbered once. Records the file did not hold when the batch committed,
// and every other byte, are left as the board system wrote them. A file that
// is not the one the journal names (copied or replaced since) is left with a
// line. True when some pointer was written.
bool RenumberLastRead(State& state, std::string_view path, const PackJournal& journal,
                      const std::vector<const JournalEntry*>& swappedIn);

// Removes the crash record of a pass once the journal it served is gone, that
// removal being put on stable storage first; true when there was one.
bool RemoveLastReadProgress(State& state, std::string_view path);

}  // namespace tidemark
