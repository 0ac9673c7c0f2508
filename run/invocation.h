// The program's arguments: the long options (two dashes, each its own
// argument) are taken out; the rest, joined with single blanks, is the DOS
// command line.
#pragma once

#include <string>
#include <vector>

#include "core/run_options.h"
#include "host/host.h"

namespace tidemark {

struct Invocation {
  std::string commandLine;
  RunOptions options;
  bool help = false;
  bool version = false;
  std::string unknownOption;  // the first long option the program does not know, or one with a wrong value
};

Invocation ReadArguments(const std::vector<std::string>& arguments);

// Does what the arguments ask for on host and returns the exit status: the
// help or the version (0), an argument error (2), or the run, on a
// copy-on-write host over host for a dry run.
int RunInvocation(Host host, const Invocation& invocation);

}  // namespace tidemark
