#include <string>

#include "run/program_flow.h"
#include "host/posix_host.h"

int main(int argc, char** argv) {
  tidemark::PosixHost host;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return tidemark::RunProgram(host, commandLine);
}
