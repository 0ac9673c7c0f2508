// Putting a committed batch of packs in place. Every step can be run again
// after a crash at any point and finishes what the cut-short run began, so
// the run that commits a batch and the next run's recovery share this code.
// A failure or stop signal on the way puts every board of the batch back
// before the run ends: a run that ends by itself leaves each board either
// packed, with its backups, or as it was.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"

namespace tidemark {

struct BatchFinish {
  std::vector<int16_t> swapped;      // boards whose new files were renamed in by this call
  std::vector<int16_t> leftAsFound;  // boards changed by someone else since the pack read them: put back
  // The names met fit no step of a swap (a directory copied, a file removed by hand): nothing was
  // done, and the journal stays for whoever looks at the directory.
  bool unrecognised = false;
  // The journal reached stable storage without some of the batch's new files, before any swap
  // step (a power loss): nothing was done, and nothing of the batch was swapped.
  bool neverCommitted = false;
  bool userFileRenumbered = false;
};

// Where the facts of the batch's new files come from: the run that wrote them
// and the journal a moment ago (nobody else writes or removes those names, and
// the rename that takes one in fails if it is gone), or a look, for a journal
// an earlier run left.
enum class NewFiles { kAsJournalled, kLookedAt };

// Swaps in every board of the journal, carries in what the board system
// appended meanwhile, renumbers the owed last-read pointers for the boards
// swapped in, and removes the journal once that is on stable storage.
BatchFinish FinishBatch(State& state, std::string_view path, const PackJournal& journal, NewFiles newFiles);

}  // namespace tidemark
