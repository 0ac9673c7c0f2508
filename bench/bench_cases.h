// The measured cases: their inputs in a temporary directory, a tidemark run
// and a copy baseline for each, with the checks that tidemark did the work.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "bench_run.h"

namespace bench {

// The temporary tree: masters of every input, tidemark's working directory
// (also drive C:, holding the fresh copy WORK), and the copy target.
struct Layout {
  explicit Layout(std::string rootDirectory);
  std::string root;
  std::string master;  // one subdirectory per input
  std::string run;     // LUMAPARM.LUM and the control files; TIDEMARK_DRIVE_C
  std::string work;    // run/WORK, which tidemark knows as C:\WORK\ .
  std::string out;     // where the baseline copies to
  std::string childOutput;
};

struct BoardOnDisk {
  int board = 0;
  BoardFacts facts;
};

struct Inputs {
  BoardOnDisk big;       // (a): 26000 messages with LUMAUser.Log
  UserFileShape bigUsers;
  BoardOnDisk tenth;     // (a) ten times smaller, with its own LUMAUser.Log
  UserFileShape tenthUsers;
  std::vector<BoardOnDisk> many;  // (b): 639 boards with backups
  BoardOnDisk fern;      // (c): a small board with FernUser.Log
  UserFileShape fernUsers;
};

// Master directory names under Layout::master.
inline const char* const kBigInput = "BIG";
inline const char* const kTenthInput = "TENTH";
inline const char* const kManyInput = "MANY";
inline const char* const kFernInput = "FERN";
inline const char* const kFernBoardOnlyInput = "FERNBOARD";

Inputs GenerateInputs(const Layout& layout);

// One timed run: prepares its inputs untimed, runs, checks the result.
struct Sample {
  double seconds = 0;
  long peakKiB = 0;  // ru_maxrss of the tidemark child; 0 for a copy
};
using Trial = std::function<Sample()>;

class Bench {
 public:
  Bench(std::string binary, const Layout& layout) : binary_(std::move(binary)), layout_(layout) {}

  // tidemark packing one board of an input through a one-line control file;
  // with users, the pointers of that user file are checked as well.
  Trial PackBoard(const char* input, const BoardOnDisk& board, const UserFileShape* users) const;
  // tidemark -A over the boards of an input.
  Trial PackAll(const char* input, const std::vector<BoardOnDisk>& boards) const;
  // The baseline: copy the named files (every regular file when names is empty) of an input.
  Trial Copy(const char* input, std::vector<std::string> names, bool sync) const;
  // The peak memory of a child that does nothing, for scale.
  long SpawnFloorKiB() const;

 private:
  Trial TidemarkTrial(const char* input, ChildCommand command, std::function<std::string()> check) const;
  ChildCommand Command(std::vector<std::string> arguments) const;

  std::string binary_;
  const Layout& layout_;
};

struct Measured {
  std::vector<double> seconds;  // by round
  long peakKiB = 0;             // the highest over the rounds
};

// Runs the trials in turn, rounds times, so that a change in the machine's
// load during the measurement touches all of them alike.
std::vector<Measured> Measure(const std::vector<Trial>& trials, int rounds);

}  // namespace bench
