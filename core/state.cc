// The program-wide state's start values.
#include "core/state.h"

namespace tidemark {

// Puts settings, tables and collected results back to their start values, while host and options
// stay as constructed. Clearing endingRun matters for the error trap: while it is set, failures
// are not trapped again.
void State::Reset() {
  currentBoard = 0;
  boardPath.clear();
  dryRun = false;
  listDropped = false;
  outcomes.clear();
  dropped.clear();
  problems.clear();
  logEntriesLost = false;
  controlFileName.clear();
  logFileName.clear();
  akaName.clear();
  sysopName.clear();
  packAll = noLog = quiet = deleteBackups = verifyBeforePack = 0;
  highestBoard = 0;
  startTime = 0;
  for (auto& word : commandWords) word.clear();
  wordCount = 0;
  boardHandled.fill(0);
  missingPathsNamed.clear();
  location = location::kProgramFlow;
  endingRun = false;
}

}  // namespace tidemark
