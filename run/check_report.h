// The report of --check: a table of the boards, one of the control lines,
// then the findings.
#pragma once

#include <string>
#include <vector>

#include "msgbase/directory_health.h"

namespace tidemark {

// One control line as the run reads it.
struct LineCheck {
  int number = 0;  // from 1, comments counted
  bool fits = false;  // false: a syntax error, nothing would run
  std::string command;
  int16_t board = 0;
  std::string path;
  std::string hostDirectory;  // what the path stands for on the host; "" when nothing
  std::string argument;
};

std::string CheckReport(const std::vector<DirectoryHealth>& directories, const std::vector<LineCheck>& lines,
                        const std::vector<Finding>& findings);

// "where: what", as the report and standard error give a finding.
std::string FindingText(const Finding& finding);

}  // namespace tidemark
