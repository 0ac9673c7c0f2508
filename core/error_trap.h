// The program-wide error trap. Host operations report their failure here: a
// let-pass failure returns to the caller as "no effect" with its code stored,
// 69 asks for the operation again, and every other code unwinds the run to
// its top as a FatalError.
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

// The run ends early but normally (usage screen, missing parameter file).
struct EndOfRun {};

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

// Stores the code in the last error code. Returns true when the failed
// operation is to be performed again, false when it is let pass; throws
// FatalError for every other code. While the run is ending nothing is
// trapped: every failure is let pass.
bool OnFatalError(State& state, int code);

// Throws Interrupted when the host reports a stop signal.
void CheckInterrupt(State& state);

}  // namespace tidemark
