#include "core/error_trap.h"

namespace tidemark {

LocationMark::LocationMark(State& state, int16_t location) : state_(state), saved_(state.location) {
  state_.location = location;
}

LocationMark::~LocationMark() { state_.location = saved_; }

bool OnFatalError(State& state, int code) {
  state.lastErrorCode = static_cast<int16_t>(code);
  // Once the run is ending, a failure (of the log writer, say) must not come back here.
  if (state.endingRun) return false;
  switch (code) {
    case dos::kBufferOverflow:
      return true;
    case dos::kFileNotFound:
    case dos::kFileAlreadyExists:
    case dos::kBadFileName:
    case dos::kPathFileAccess:
    case dos::kPathNotFound:
      return false;
    default:
      throw FatalError{code, state.location};
  }
}

void CheckInterrupt(State& state) {
  if (state.endingRun) return;
  if (int signal = state.host.PendingInterrupt()) throw Interrupted{signal};
}

}  // namespace tidemark
