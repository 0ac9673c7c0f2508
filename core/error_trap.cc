// How a failure travels: let pass as a value, or the end of the run.
#include "core/error_trap.h"

namespace tidemark {
namespace {

bool IsLetPass(int code) {
  switch (code) {
    case dos::kFileNotFound:
    case dos::kFileAlreadyExists:
    case dos::kBadFileName:
    case dos::kPathFileAccess:
    case dos::kPathNotFound:
      return true;
    default:
      return false;
  }
}

}  // namespace

LocationMark::LocationMark(State& state, int16_t location) : state_(state), saved_(state.location) {
  state_.location = location;
}

LocationMark::~LocationMark() { state_.location = saved_; }

int LetPassOrEndRun(State& state, int code, const FailedStep& step) {
  return IsLetPass(code) ? code : EndRunOnFailure(state, code, step);
}

int EndRunOnFailure(State& state, int code, const FailedStep& step) {
  if (code == dos::kOk || state.endingRun) return code;
  // A code that only follows from an earlier failure (the cause) has that failure's host reason.
  throw FatalError(code, state.location, step, step.cause == dos::kOk ? state.host.files.LastError() : step.causeHostError);
}

void CheckInterrupt(State& state) {
  if (state.endingRun || state.interruptsHeld > 0) return;
  if (int signal = state.host.process.PendingInterrupt()) throw Interrupted{signal};
}

}  // namespace tidemark
