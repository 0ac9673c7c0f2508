// Putting a board back as it was before its last pack: the records the pack
// dropped come back from the backups (unflagged where the pack's own command
// flagged them), the surviving records as they are now, and what the board
// system added since after them. The rebuilt board is the new files of a
// batch, so it goes in as a pack does; the packed files become the backups,
// with an undo record of their own.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"
#include "msgbase/pack_batch.h"

namespace tidemark {

// Adds the restore of the board to the batch. A board that cannot be put back
// exactly is left as it is, with a line saying what differs. The caller holds
// the directory's lock and has recovered the directory.
void AddRestore(State& state, PackBatch& batch, std::string_view path, int16_t board);

}  // namespace tidemark
