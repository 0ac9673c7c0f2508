// The program's entry point on a POSIX host.
#include <string>
#include <vector>

#include "host/posix_host.h"
#include "run/invocation.h"

int main(int argc, char** argv) {
  tidemark::PosixHost host;
  return tidemark::RunInvocation(host, tidemark::ReadArguments(std::vector<std::string>(argv + 1, argv + argc)));
}
