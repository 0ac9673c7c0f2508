// How a failure travels. A let-pass code (53, 58, 64, 75, 76) goes back to
// the caller as a value; every other code ends the run by unwinding it to its
// top as a FatalError that names the running routine's location; a stop
// signal unwinds it as Interrupted.
#pragma once

#include <cstdint>

#include "core/state.h"

namespace tidemark {

struct FatalError {
  int code;
  int16_t location;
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
int LetPassOrEndRun(State& state, int code);
// Ends the run with a FatalError for any failure, let-pass codes included,
// unless the run is already ending; returns the code then.
int EndRunOnFailure(State& state, int code);

// Throws Interrupted when the host reports a stop signal.
void CheckInterrupt(State& state);

}  // namespace tidemark
