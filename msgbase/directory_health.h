// A look at one board directory that changes nothing: every board's health,
// the user files' pointers, the names the program will not see or touch, and
// what an interrupted run left for the next run to finish or undo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/board_health.h"

namespace tidemark {

// One thing the sysop should know: where (a board, a file, a control line) and what.
struct Finding {
  std::string where;
  std::string what;
};

struct DirectoryHealth {
  std::string path;
  bool checked = false;  // false when the directory is missing or another run held it for the whole wait
  std::vector<BoardHealth> boards;  // by board number
  std::vector<Finding> findings;
};

// Waits, as a reader, while a run that changes the directory holds it.
DirectoryHealth CheckDirectoryHealth(State& state, std::string_view path);

}  // namespace tidemark
