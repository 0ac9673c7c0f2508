// What the pack engine (pack_batch.h) and the commands judge a board by
// before they change it: deleted messages, its size, its files' facts, and
// whether the run may write its directory and user file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "msgbase/user_file.h"

namespace tidemark {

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
