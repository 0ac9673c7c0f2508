// One pass over the user file that renumbers the last-read pointers of every
// board a batch of packs renumbered.
#pragma once

#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"
#include "msgbase/user_file.h"

namespace tidemark {

// True when some board of the batch changes the pointers of this user file.
bool OwesLastReadPass(const UserFile& users, const std::vector<const JournalEntry*>& boards);

// Writes a renumbered copy of the user file beside it and, once that is on
// stable storage, puts it in the user file's place in one step, so that a
// crash leaves either every pointer renumbered or none; the caller syncs the
// directory. A partial last record is copied as it is. False when no pointer
// of this file had to change.
// Removes a renumbered copy a cut-short pass left in the directory; true when there was one.
bool DiscardNewUserFile(State& state, std::string_view path);

bool RenumberLastRead(State& state, std::string_view userFileName, const std::vector<const JournalEntry*>& boards);

}  // namespace tidemark
