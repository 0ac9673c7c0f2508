// What a run did to one board, kept for the summary after the run.
#pragma once

#include <cstdint>
#include <string>

namespace tidemark {

struct BoardOutcome {
  enum class Action { kPacked, kTrimmed, kRestored, kRemovedEmpty, kSkipped, kUnchanged };
  int16_t board = 0;
  std::string path;  // as the control line or -P gave it, ending in a backslash or empty
  int64_t msgsBefore = 0;
  int64_t msgsAfter = 0;
  uint64_t bytesBefore = 0;  // header and text file together
  uint64_t bytesAfter = 0;
  int repaired = 0;   // damaged messages whose text was found again
  int abandoned = 0;  // damaged messages dropped
  Action action = Action::kUnchanged;
  std::string why;  // for a skipped board: the reason, in words
};

}  // namespace tidemark
