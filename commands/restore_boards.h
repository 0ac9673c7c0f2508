// Putting boards back as they were before their last pack (--restore).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/run_options.h"
#include "core/state.h"

namespace tidemark {

// Restores under the directory's lock, as one batch; false when a board asked
// for was not restored or, for all, none had a record.
bool RestoreBoards(State& state, std::string_view path, const RestoreTarget& target);

}  // namespace tidemark
