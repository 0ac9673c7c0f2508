// The platform a DOS machine gave the program, by concern: its file system,
// its console and the process. Nothing outside this layer talks to the
// operating system, so tests can hand the program a fake or fault-injecting
// file system, and a dry run a copy-on-write one, with the same console.
#pragma once

#include "host/console.h"
#include "host/file_system.h"
#include "host/process.h"

namespace tidemark {

struct Host {
  FileSystem& files;
  Console& console;
  Process& process;
};

// The same console and process over other files (a dry run's copy-on-write layer, a wrapper).
inline Host WithFiles(Host host, FileSystem& files) { return Host{files, host.console, host.process}; }

}  // namespace tidemark
