#pragma once

#include <string_view>

#include "host/host.h"

namespace tidemark {

// Runs the program once, top to bottom; always returns exit status 0.
int RunProgram(Host& host, std::string_view commandLine);

}  // namespace tidemark
