// What the next run does, before it changes any board of a directory, about a
// pack an earlier run left half-done: a committed batch (its journal is
// there) is finished; the new files of a batch that never committed are
// thrown away, the boards being as they were. Each board touched is reported.
// A journal that cannot be read, or names that fit no step of its swap, leave
// the directory to the operator: nothing is decided on a guess.
#pragma once

#include <string_view>

#include "core/state.h"

namespace tidemark {

// Call with the directory's lock held. False when the directory is to be left
// as it is (reported on the console, in the log and on standard error).
[[nodiscard]] bool RecoverBoardDirectory(State& state, std::string_view path);

}  // namespace tidemark
