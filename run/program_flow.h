#pragma once

#include <string_view>

#include "host/host.h"

namespace tidemark {

namespace exit_status {
inline constexpr int kDone = 0;        // the run reached its end
inline constexpr int kFailed = 1;      // a fatal error, or the control file named by -F not found
inline constexpr int kUsage = 2;       // the usage screen, or no parameter file
inline constexpr int kSignalBase = 128;  // + the stop signal's number
}  // namespace exit_status

// Runs the program once, top to bottom; returns its exit status.
int RunProgram(Host& host, std::string_view commandLine);

}  // namespace tidemark
