// The step every deletion command shares: mark the matching messages deleted, then pack the board.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "msgbase/msg_header.h"

namespace tidemark {

using BoardHeading = std::function<void(const std::string& count)>;
using RecordTest = std::function<bool(const MsgHeader&)>;

// The board scan of the deletion commands: marks every record that passes the
// test deleted, in place, and packs the board when anything was marked; why
// names the test in the list of dropped messages.
void MarkAndPackBoard(State& state, const BoardHeading& heading, const RecordTest& test, std::string_view why);

}  // namespace tidemark
