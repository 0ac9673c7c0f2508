// Rewriting a board's header records in place, record by record.
#pragma once

#include <functional>
#include <string_view>

#include "core/state.h"
#include "msgbase/msg_header.h"

namespace tidemark {

// Takes a header record and changes it in place; true when it is to be written back.
using RecordChange = std::function<bool(MsgHeader&)>;

// Reads every header record of a board in turn and writes back, in place,
// each one that change altered; true when any was.
bool RewriteHeaders(State& state, int16_t board, std::string_view path, const RecordChange& change);

}  // namespace tidemark
