// The exit statuses that tell a monitor how a run ended.
#pragma once

namespace tidemark {

namespace exit_status {
inline constexpr int kDone = 0;        // the run reached its end
inline constexpr int kFailed = 1;      // a fatal error, or the control file named by -F not found
inline constexpr int kUsage = 2;       // the usage screen, or no parameter file
inline constexpr int kProblems = 3;    // the run reached its end, but something was not done as asked
inline constexpr int kSignalBase = 128;  // + the stop signal's number
}  // namespace exit_status

}  // namespace tidemark
