// One pass over the user file that renumbers the last-read pointers of every
// board a batch of packs renumbered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/last_read_progress.h"
#include "msgbase/pack_journal.h"
#include "msgbase/undo_record.h"
#include "msgbase/user_file.h"

namespace tidemark {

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
