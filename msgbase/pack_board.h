// The board pack engine: a board's surviving messages are written into new
// files beside the board, put on stable storage, and swapped in under a
// journal (see pack_batch.h); the user file's last-read pointers follow.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/user_file.h"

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

// -B after a pack: the board's backups go, unless they hold a message the
// pack dropped as damaged, whose text they are the last copy of.
void DeleteBackupsAfterPack(State& state, const PackResult& result, std::string_view path);

// Packs one board as a batch of its own. The caller holds the directory's lock.
PackResult PackBoard(State& state, const PackRequest& request);

bool HasDeletedMsgs(State& state, int16_t board, std::string_view path);

// A board of more records than a 16-bit last-read pointer can count is left
// untouched: reports that, and returns true, for such a record count.
bool ReportOversizedBoard(State& state, int16_t board, std::string_view path, int64_t recordCount);

// Why a pack would leave a board as it is, judged from its files' facts alone
// (text absent: nothing): a board file that is a symbolic link or answers to
// its name with a case twin, or header records without texts. Nothing when
// the files let it be packed.
std::optional<std::string> WhyFilesKeepBoard(const FileStat& header, const std::optional<FileStat>& text);

// Whether the run may change the boards of a directory: the directory and
// the user file, looked at once for a command or a batch.
struct WriteChecks {
  std::optional<std::string> directoryProblem;
  std::optional<UserFile> users;
  bool usersReadOnly = false;

  // Why the run may not change this board (its directory, or, when the pack
  // changes the numbering, the user file cannot be written), in words;
  // nothing when it may.
  std::optional<std::string> WhyReadOnly(int16_t board, bool numberingChanges) const;
};
WriteChecks CheckWrites(State& state, std::string_view path);

}  // namespace tidemark
