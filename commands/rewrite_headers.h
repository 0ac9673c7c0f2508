// Rewriting a board's header records in place, record by record.
#pragma once

#include <functional>
#include <string_view>

#include "core/file_services.h"
#include "core/state.h"
#include "msgbase/msg_header.h"

namespace tidemark {

// Takes a header record and changes it in place; true when it is to be written back.
using RecordChange = std::function<bool(MsgHeader&)>;

// Reads every header record of a board in turn and writes back, in place,
// each one that change altered; true when any was. A header file that may not
// be opened for writing leaves the board as it is, with its line.
bool RewriteHeaders(State& state, int16_t board, std::string_view path, const RecordChange& change);

// Opens the board's header file in mode; false, with the board's line, when
// the open is refused with a let-pass code (a read-only file).
bool OpenBoardHeaders(State& state, RecordFile& headers, int16_t board, std::string_view path,
                      OpenMode mode = OpenMode::kReadWrite);

}  // namespace tidemark
