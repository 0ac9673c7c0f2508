// Shell commands for the packaging tests, which drive the installed files the
// way an operator's shell or cron would.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace tidemark::testing {

// The text as one single-quoted shell word.
inline std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Exit status of the command run by /bin/sh; -1 when it did not exit normally.
inline int RunShell(const std::string& command) {
  int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

}  // namespace tidemark::testing
