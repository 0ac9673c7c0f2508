// The step every deletion command shares: mark the matching messages deleted, then pack the board.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "msgbase/msg_header.h"

namespace tidemark {

// Shows the command's heading for the board, given its message count as FormatMsgCount has it.
using BoardHeading = std::function<void(int16_t board, std::string_view path, const std::string& count)>;
using RecordTest = std::function<bool(const MsgHeader&)>;

// The board scan of the deletion commands: marks every record that passes the
// test deleted, in place, and packs the board when anything was marked; why
// names the test in the list of dropped messages.
void MarkAndPackBoard(State& state, int16_t board, std::string_view path, const BoardHeading& heading,
                      const RecordTest& test, std::string_view why);

}  // namespace tidemark
