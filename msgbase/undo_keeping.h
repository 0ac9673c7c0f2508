// The undo records a batch keeps, one per board: written under their new
// names beside the boards' new files before the journal, so that they reach
// stable storage with them, and put in place by the swap.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"
#include "msgbase/renumbering.h"
#include "msgbase/undo_record.h"
#include "msgbase/user_file.h"

namespace tidemark {

// One board of a batch that keeps an undo record: its journal entry, whose
// new files are closed, and the records the command of the pack marked.
struct PackUndo {
  const JournalEntry* entry;
  Renumbering marked;
};

// Writes the new undo record of every board given, each synced when syncEach
// says so. The user file is read once for all of them, and only the pointers
// a restore cannot derive are kept, so that what is held and written stays
// small however many boards and users there are.
void WriteUndoRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                      const std::vector<PackUndo>& boards, bool syncEach);

// Writes, synced, the new undo record of a restore: own without its
// pointers, which are the user file's as they are now, each going where
// restore takes it.
void WriteRestoreUndoRecord(State& state, std::string_view path, const std::optional<UserFile>& users,
                            UndoRecord own, const PointerRestore& restore);

}  // namespace tidemark
