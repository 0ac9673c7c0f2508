// The copy of one board's surviving messages from its backups into new files,
// shared by the pack engine's steps.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/file_services.h"
#include "core/state.h"
#include "msgbase/msg_header.h"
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

// The records the command flagged deleted just before the pack (ascending), and why.
struct MarkedRecords {
  std::span<const int32_t> records;
  std::string_view why;
};

struct CopyTally {
  Renumbering renumbering;
  int repaired = 0;   // grunged messages placed between their neighbours' texts
  int abandoned = 0;  // grunged messages that could not be placed
  std::vector<DroppedMessage> dropped;  // only while the run lists them; board and path left to the caller
};

// A message for the list after the run, as record number record of its board; board and path left to the caller.
DroppedMessage Dropped(const MsgHeader& header, int record, std::string_view why);

// Copies the records 1 to oldCount of the old files that survive (not deleted,
// no phrase of the list in subject or text) into the new files, repairing or
// dropping grunged messages on the way; a message dropped is the run's problem,
// and its text stays in the backups the swap makes.
CopyTally CopySurvivors(State& state, PackFiles& files, int16_t oldCount, std::span<const Phrase> phrases,
                        const MarkedRecords& marked);

}  // namespace tidemark
