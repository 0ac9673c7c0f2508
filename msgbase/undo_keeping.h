// The undo records a batch of packs keeps, one per board: written under
// their new names beside the boards' new files before the journal, so that
// they reach stable storage with them, and put in place by the swap.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"
#include "msgbase/renumbering.h"
#include "msgbase/user_file.h"

namespace tidemark {

// Hands over, for each board the user file's table has an entry for, the
// board's pointer in every whole user record, in record order. The file is
// read once per group of boards whose pointers fit a fixed budget.
using PointerColumnSink = std::function<void(std::size_t board, std::vector<int16_t> pointers)>;
void ReadPointerColumns(State& state, const UserFile& users, std::span<const int16_t> boards,
                        const PointerColumnSink& take);

// One board of a batch that keeps an undo record: its journal entry, whose
// new files are closed, and the records the command of the pack marked.
struct PackUndo {
  const JournalEntry* entry;
  Renumbering marked;
};

// Writes the new undo record of every board given; each is synced when syncEach says so.
void WriteUndoRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                      const std::vector<PackUndo>& boards, bool syncEach);

}  // namespace tidemark
