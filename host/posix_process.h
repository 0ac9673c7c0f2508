// The process on a POSIX system, set up while this lives: a standard
// descriptor the caller left closed gets /dev/null, SIGINT, SIGTERM and SIGHUP
// are recorded for PendingInterrupt, SIGPIPE and SIGXFSZ ignored. The clock is
// local time; the drive map is the environment's TIDEMARK_DRIVE_X.
#pragma once

#include <signal.h>

#include "host/process.h"

namespace tidemark {

class PosixProcess : public Process {
 public:
  PosixProcess();
  // Puts the signals' former handling back.
  ~PosixProcess() override;
  PosixProcess(const PosixProcess&) = delete;
  PosixProcess& operator=(const PosixProcess&) = delete;

  LocalTime Now() override;
  int PendingInterrupt() override;
  std::string UnmappedDrive(std::string_view path) override;
  std::string HostPathOf(std::string_view path) override;

 private:
  struct sigaction previous_[3];
  struct sigaction previousIgnored_[2];
};

}  // namespace tidemark
