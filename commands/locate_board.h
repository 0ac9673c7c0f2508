// Looking up a board before a command works on it, and what the commands' progress lines share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"
#include "msgbase/board_files.h"

namespace tidemark {

enum class BoardLookup {
  kNotFound,
  kRemoved,
  kLeft,  // its header file could not be looked at, or an empty board could not be removed: reported
  kPresent,
};

// Finds the header file of a board; reports a missing board and removes an
// empty one. size is the header file's size when present.
BoardLookup LocateBoard(State& state, int16_t board, std::string_view path,
                        bool namePathWhenMissing, uint64_t& size);

// The message count of progress lines: size / 177 as plain digits, or with a
// fraction of at most 16 significant digits.
std::string FormatMsgCount(uint64_t size);

// Sets the board's boardHandled entry, so the pack-all pass passes it by. A
// board number outside 0 to 639 has no entry, and nothing is set.
void MarkBoardHandled(State& state, int16_t board);

// Before a command marks messages in place: when the pack that follows would
// leave the board as it is (its files, its directory or the user file, see
// WhyFilesKeepBoard and WriteChecks), reports that and returns true, so that
// nothing is marked.
bool ReportUnpackableBoard(State& state, int16_t board, std::string_view path);

// Reports a board left as it is because one of its files could not be used
// (the let-pass code of the failed step), with the host's reason.
void ReportBoardFileFailure(State& state, int16_t board, std::string_view path, std::string_view operation,
                            std::string_view file, int code);

}  // namespace tidemark
