// Putting a committed batch of packs in place. Every step can be run again
// after a crash at any point and finishes what the cut-short run began, so
// the run that commits a batch and the next run's recovery share this code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_journal.h"

namespace tidemark {

struct BatchFinish {
  std::vector<int16_t> swapped;      // boards whose new files were renamed in by this call
  std::vector<int16_t> leftAsFound;  // boards changed by someone else since the pack read them
  bool userFileRenumbered = false;
};

// Swaps in every board of the journal, renumbers the owed last-read pointers
// for the boards swapped in, and removes the journal once that is on stable
// storage.
BatchFinish FinishBatch(State& state, std::string_view path, const PackJournal& journal);

}  // namespace tidemark
