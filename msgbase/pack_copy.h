// The copy of one board's surviving messages from its backups into new files,
// shared by the pack engine's steps.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/file_services.h"
#include "core/state.h"
#include "msgbase/renumbering.h"

namespace tidemark {

struct PackFiles {
  int16_t board;
  std::string_view path;  // the board directory, ending in a backslash or empty
  RecordFile& oldHeaders;
  File& oldTexts;
  RecordFile& newHeaders;
  File& newTexts;
};

struct CopyTally {
  Renumbering renumbering;
  int repaired = 0;   // grunged messages placed between their neighbours' texts
  int abandoned = 0;  // grunged messages that could not be placed
};

// Copies the records 1 to oldCount of the old files that survive (not deleted,
// no phrase of the list in subject or text) into the new files, repairing or
// dropping grunged messages on the way; a message dropped is the run's problem,
// and its text stays in the backups the swap makes.
CopyTally CopySurvivors(State& state, PackFiles& files, int16_t oldCount, std::span<const Phrase> phrases);

}  // namespace tidemark
