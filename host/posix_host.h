// The DOS platform on a POSIX system. Constructed first thing in main: the
// process is set up first, so that a closed standard descriptor has
// /dev/null before the console looks at it or the run opens a file.
#pragma once

#include "host/host.h"
#include "host/posix_console.h"
#include "host/posix_file_system.h"
#include "host/posix_process.h"

namespace tidemark {

struct PosixHost {
  PosixProcess process;
  PosixConsole console;
  PosixFileSystem files{process};

  operator Host() { return Host{files, console, process}; }
};

}  // namespace tidemark
