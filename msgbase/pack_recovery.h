// What the next run does, before it changes any board of a directory, about a
// pack an earlier run left half-done: a committed batch (its journal is
// there) is finished; the new files of a batch that never committed are
// thrown away, the boards being as they were. Each board touched is reported.
#pragma once

#include <string_view>

#include "core/state.h"

namespace tidemark {

// Call with the directory's lock held.
void RecoverBoardDirectory(State& state, std::string_view path);

}  // namespace tidemark
