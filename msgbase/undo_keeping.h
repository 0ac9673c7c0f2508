// The undo records a batch of packs keeps, one per board: written under
// their new names beside the boards' new files before the journal, so that
// they reach stable storage with them, and put in place by the swap.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"
#include "msgbase/renumbering.h"
#include "msgbase/user_file.h"

namespace tidemark {

// The board's pointer in every whole record of the user file; nothing for a
// board its table has no entry for.
std::vector<int16_t> ReadPointerColumn(State& state, const UserFile& users, int16_t board);

// One board of a batch that keeps an undo record: its journal entry, whose
// new files are closed, and the records the command of the pack marked.
struct PackUndo {
  const JournalEntry* entry;
  Renumbering marked;
};

// Writes the new undo record of every board given, each synced when syncEach
// says so. The user file is read once, each piece of it going to every
// record, so that what is held stays small however many boards there are.
void WriteUndoRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                      const std::vector<PackUndo>& boards, bool syncEach);

}  // namespace tidemark
