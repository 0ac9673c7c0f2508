// What the program learns from the process it runs in: the clock, stop
// signals and the drive map of its environment.
#pragma once

#include <string>
#include <string_view>

#include "dos/local_time.h"

namespace tidemark {

class Process {
 public:
  virtual ~Process() = default;

  virtual LocalTime Now() = 0;
  // The signal (SIGINT, SIGTERM, SIGHUP) that asked the run to stop, or 0.
  virtual int PendingInterrupt() = 0;
  // The setting that would map the drive a DOS path begins with ("TIDEMARK_DRIVE_D" for
  // "D:\MSGS\") when the process has no mapping for it; "" for a path without a drive letter or
  // with a mapped one.
  virtual std::string UnmappedDrive(std::string_view path) = 0;
  // The host directory or file a DOS path stands for, absolute, as a reader finds it on the host
  // ("/srv/bbs/NOPE/" for "C:\NOPE\"); "" when the host cannot say (an unmapped drive, a host
  // without real paths).
  virtual std::string HostPathOf(std::string_view path) = 0;
};

}  // namespace tidemark
