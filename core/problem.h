// What a run could not do as asked, kept as one value per thing: it gives
// the line on standard error, the summary's row and the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tidemark {

struct Problem {
  enum class Kind {
    kBoard,  // a board left as it is or skipped
    kLine,   // a control line (or the -A pass) that did nothing
    kRun,    // the run as a whole: an option ignored, log entries lost, a message dropped
  };
  Kind kind = Kind::kRun;
  std::optional<int16_t> board;
  std::string directory;      // as written: ending in a backslash, or empty for the current directory
  std::string hostDirectory;  // the host directory it maps to, when the host can say
  std::string reason;         // in words, with the DOS code
  std::string line;           // for standard error, without the program's name
};

}  // namespace tidemark
