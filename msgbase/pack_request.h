// What a pack of one board is asked to do, and what came of it: values that
// pass between the commands and the pack engine (pack_batch.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/state.h"

namespace tidemark {

struct PackRequest {
  int16_t board = 0;
  std::string path;  // the board directory, ending in a backslash or empty
  bool verify = false;  // pack only when a deleted message is there
  std::span<const Phrase> phrases;  // messages holding one of these in subject or text go too
  // The records the command has just flagged deleted (ascending) and why, for the list of
  // dropped messages; other flagged records were deleted before.
  std::vector<int32_t> marked;
  std::string markedWhy;
  // How the run's summary names a pack of this board.
  BoardOutcome::Action packedAs = BoardOutcome::Action::kPacked;
};

struct PackResult {
  enum class Outcome {
    kNoBoard,       // no header file
    kNothingToDo,   // verification found no deleted message
    kOversized,     // more records than a last-read pointer counts: left, reported
    kRemovedEmpty,  // no header records: the board's files were removed
    kLeft,          // left as it is, for the reason in why (reported)
    kPacked,
  };
  Outcome outcome = Outcome::kNoBoard;
  int16_t board = 0;
  int64_t oldCount = 0;
  int64_t newCount = 0;
  uint64_t bytesBefore = 0;  // header and text file together
  uint64_t bytesAfter = 0;
  int repaired = 0;
  int abandoned = 0;
  std::string why;
  std::vector<DroppedMessage> dropped;  // kept only while the run lists them

  bool packed() const { return outcome == Outcome::kPacked; }
};

}  // namespace tidemark
