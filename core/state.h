// The program-wide state: one instance for the run, every item starting at
// its default (0 or empty), and the fixed tables reserved once at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/board_outcome.h"
#include "core/dropped_message.h"
#include "core/problem.h"
#include "core/run_options.h"
#include "host/host.h"

namespace tidemark {

inline constexpr int16_t kHighestBoardNumber = 639;
inline constexpr int kCommandWordCount = 10;
inline constexpr int kMaxPhrases = 3640;
inline constexpr std::size_t kPhraseWidth = 18;
// The largest message number a 16-bit last-read pointer can hold.
inline constexpr int kMaxPackRecords = 32767;

// Location numbers that a fatal error reports: one per routine that can meet
// a failure, in number order. The numbers are fixed (log readers know them),
// so several routines share one; a shared step (LocateBoard, MarkAndPackBoard)
// reports the command that runs it.
namespace location {
inline constexpr int16_t kProgramFlow = 10;
inline constexpr int16_t kPackAllBoards = 10;
inline constexpr int16_t kRunControlFile = 10;
inline constexpr int16_t kLoadPhrases = 10;
inline constexpr int16_t kRunCommand = 10;
inline constexpr int16_t kReportBadLine = 10;
inline constexpr int16_t kPackBoard = 100;
inline constexpr int16_t kAdjustLastRead = 100;
inline constexpr int16_t kHasDeletedMsgs = 101;
inline constexpr int16_t kLogMsg = 102;
inline constexpr int16_t kAddressAll = 102;
inline constexpr int16_t kSplitWords = 103;
inline constexpr int16_t kDateDelete = 106;
inline constexpr int16_t kReadCommandLine = 109;
inline constexpr int16_t kReadParamFile = 110;
inline constexpr int16_t kShowMsg = 112;
inline constexpr int16_t kKillReceivedMsgs = 113;
inline constexpr int16_t kKillSubjectMsgs = 115;
inline constexpr int16_t kSwitchNames = 115;
inline constexpr int16_t kTruncateBoard = 120;
inline constexpr int16_t kKillUserMsgs = 120;
}  // namespace location

using Phrase = std::array<char, kPhraseWidth>;

struct State {
  explicit State(Host h, RunOptions o = {}) : host(h), options(o) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  Host host;
  const RunOptions options;

  // -P: the directory of the pack-all pass; ends in a backslash, or empty for the current directory.
  std::string boardPath;
  std::string controlFileName;
  std::string logFileName;
  std::string akaName;
  std::string sysopName;
  int16_t packAll = 0;
  int16_t noLog = 0;
  int16_t quiet = 0;
  int16_t deleteBackups = 0;
  int16_t verifyBeforePack = 0;
  int16_t highestBoard = 0;
  int32_t startTime = 0;

  // Fixed tables.
  std::array<std::string, kCommandWordCount + 1> commandWords{};  // 1 to 10
  int16_t wordCount = 0;
  std::array<int16_t, kHighestBoardNumber + 1> boardHandled{};     // 0 to 639

  // Unmapped drives' settings and missing board directories (folded) already
  // named on standard error.
  std::set<std::string> missingPathsNamed;

  // One entry per board a command or pass acted on, in the order of the run.
  std::vector<BoardOutcome> outcomes;
  // With --list, every message a committed pack dropped, in the order of the run.
  std::vector<DroppedMessage> dropped;
  // What the run could not do as asked, in the order met.
  std::vector<Problem> problems;
  bool logEntriesLost = false;  // the log could not be written (said once)
  // While above 0, a stop signal waits: a committed batch is being put in place.
  int interruptsHeld = 0;

  // Error trap: the location number of the running routine, and whether the
  // run is already ending (a failure then is not trapped again).
  int16_t location = location::kProgramFlow;
  bool endingRun = false;
};

}  // namespace tidemark
