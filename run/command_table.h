// The commands of control lines, one row per command letter.
#pragma once

#include <optional>
#include <string>

#include "core/state.h"

namespace tidemark {

// Runs the command of the given (upper-case) letter for the current control
// line, whose words are in the command words: one row per command letter.
// Nothing when the command ran; else why the line does not fit, in words,
// and nothing ran.
std::optional<std::string> RunMaintenanceCommand(State& state, char letter);

}  // namespace tidemark
