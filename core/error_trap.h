// How a failure travels. A let-pass code (53, 58, 64, 75, 76) goes back to
// the caller as a value; every other code ends the run by unwinding it to its
// top as a FatalError that names the running routine's location; a stop
// signal unwinds it as Interrupted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// The step a failure happened in, named for the operator ("cannot write
// MSGS\LUMAUSER.LOG: access refused (75)"). Views: a step is built for every
// file operation and copied only when the run ends.
struct FailedStep {
  std::string_view operation;  // "open", "read", "write", "close", "delete", "rename", ...; empty when unknown
  std::string_view path;
  int cause = 0;  // the failure the code only follows from (the refused open of a file not open), or 0
  int causeHostError = 0;  // the host's reason (errno) behind that cause, when it gave one
};

struct FatalError {
  FatalError(int failure, int16_t where, const FailedStep& step = {}, int reason = 0)
      : code(failure), location(where), operation(step.operation), path(step.path), cause(step.cause),
        hostError(reason) {}
  int code;
  int16_t location;
  std::string operation;
  std::string path;
  int cause;
  int hostError;  // the host's reason (errno) behind the failed step, when it gave one
};

// A signal asked the run to stop; it unwinds like a fatal error.
struct Interrupted {
  int signal;
};

// Marks the routine whose location number a fatal error inside it names.
class LocationMark {
 public:
  LocationMark(State& state, int16_t location);
  ~LocationMark();
  LocationMark(const LocationMark&) = delete;
  LocationMark& operator=(const LocationMark&) = delete;

 private:
  State& state_;
  int16_t saved_;
};

// Returns 0 and let-pass codes to the caller; ends the run with a FatalError
// for any other. While the run is ending every code is returned: a failure
// then (of the log writer, say) must not end it a second time.
int LetPassOrEndRun(State& state, int code, const FailedStep& step = {});
// Ends the run with a FatalError for any failure, let-pass codes included,
// unless the run is already ending; returns the code then.
int EndRunOnFailure(State& state, int code, const FailedStep& step = {});

// Throws Interrupted when the host reports a stop signal.
void CheckInterrupt(State& state);

// Holds stop signals back for its lifetime; the next file operation after it
// ends honours a signal that came meanwhile.
class InterruptHold {
 public:
  explicit InterruptHold(State& state) : state_(state) { ++state_.interruptsHeld; }
  ~InterruptHold() { --state_.interruptsHeld; }
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  State& state_;
};

}  // namespace tidemark
