#pragma once

#include <cstdint>

#include "core/state.h"

namespace tidemark {

enum class CommandResult {
  kUnknownLetter,  // no row of the table has the letter
  kBadLine,        // the line does not fit the row; nothing ran
  kRan,
};

// Runs the maintenance command of the given (upper-case) letter for the
// current control line, whose words are in the command words.
CommandResult RunMaintenanceCommand(State& state, char letter);

// Switches verifyBeforePack off for one control-file command and back on
// afterwards. The runner restores it after every command, so the value seen
// on entry is always the value of the -V option.
class VerifyOff {
 public:
  explicit VerifyOff(State& state) : state_(state), option_(state.verifyBeforePack) { state_.verifyBeforePack = 0; }
  ~VerifyOff() { state_.verifyBeforePack = option_; }
  VerifyOff(const VerifyOff&) = delete;
  VerifyOff& operator=(const VerifyOff&) = delete;

 private:
  State& state_;
  int16_t option_;
};

}  // namespace tidemark
