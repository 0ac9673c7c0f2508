// The measured cases: their inputs in a temporary directory, a tidemark run
// and a durable-copy baseline for each, with the checks that tidemark did the work.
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

struct UsersOnDisk {
  const char* input = "";  // the master directory that holds the user file
  UserFileShape shape;
};

struct Inputs {
  BoardOnDisk big;  // 26000 messages, with LUMAUser.Log
  UsersOnDisk bigUsers;
  BoardOnDisk tenth;  // ten times smaller, with its own LUMAUser.Log
  UsersOnDisk tenthUsers;
  std::vector<BoardOnDisk> pass;  // 639 boards of 200 messages, 10% deleted
  UsersOnDisk passUsers;          // FernUser.Log with pointers on each of them
  std::vector<BoardOnDisk> many;  // 639 boards with the backups of an earlier pack
  BoardOnDisk fern;               // board 300: 1000 messages, half deleted, in a 50000-user FernUser.Log
  UsersOnDisk fernUsers;
};

// Master directory names under Layout::master. A run copies one or more of
// them into WORK, so that boards and user files combine without duplicates.
inline const char* const kBigInput = "BIG";
inline const char* const kTenthInput = "TENTH";
inline const char* const kPassInput = "PASS";
inline const char* const kPassUsersInput = "PASSUSERS";
inline const char* const kManyInput = "MANY";
inline const char* const kFernBoardInput = "FERNBOARD";
inline const char* const kFernUsersInput = "FERNUSERS";

using InputNames = std::vector<const char*>;

Inputs GenerateInputs(const Layout& layout);

// What the copy baseline owes for durability.
enum class Sync {
  kEachFile,    // an fsync of every copy, then of the directory: one board's pack
  kFileSystem,  // one syncfs after all copies: a pass that batches its syncs
};

// The baseline's work, paths under Layout::master. The stale files are put in the
// target directory untimed and removed by the copy first, as last night's backups.
struct CopyWork {
  std::vector<std::string> paths;
  std::vector<std::string> stale;
  Sync sync = Sync::kEachFile;
};

// Paths under Layout::master: the header and text file of every board.
std::vector<std::string> BoardFilePaths(const char* input, const std::vector<BoardOnDisk>& boards);
// The same boards' backups, MDnnn.BAK and MBnnn.BAK.
std::vector<std::string> BackupFilePaths(const char* input, const std::vector<BoardOnDisk>& boards);
std::string UserFilePath(const UsersOnDisk& users);

// One timed run: prepares its inputs untimed, runs, checks the result.
struct Sample {
  double seconds = 0;
  long peakKiB = 0;  // ru_maxrss of the tidemark child; 0 for a copy
};
using Trial = std::function<Sample()>;

class Bench {
 public:
  Bench(std::string binary, std::string copier, std::string reader, const Layout& layout)
      : binary_(std::move(binary)), copier_(std::move(copier)), reader_(std::move(reader)), layout_(layout) {}

  // tidemark packing one board through a one-line control file; with users,
  // the pointers of that user file are checked as well.
  Trial PackBoard(InputNames inputs, const BoardOnDisk& board, const UsersOnDisk* users) const;
  // tidemark -A over the boards of the inputs.
  Trial PackAll(InputNames inputs, const std::vector<BoardOnDisk>& boards, const UsersOnDisk* users) const;
  // The baseline: the durable-copy program, a child like tidemark.
  Trial Copy(CopyWork work) const;
  // tidemark --check -A over the boards of the inputs, which must hold nothing to report.
  Trial Check(InputNames inputs) const;
  // Its baseline: one process reads the files of paths once and takes the size of those of sized.
  Trial ReadOnce(const std::vector<std::string>& paths, const std::vector<std::string>& sized) const;
  // The peak memory of a child that does nothing, for scale.
  long SpawnFloorKiB() const;

 private:
  Trial TidemarkTrial(InputNames inputs, ChildCommand command, std::function<std::string()> check) const;
  // Checks every board of a pack and, with users, every pointer of the user file.
  std::function<std::string()> PackCheck(std::vector<BoardOnDisk> boards, const UsersOnDisk* users) const;
  ChildCommand Command(std::vector<std::string> arguments) const;

  std::string binary_;
  std::string copier_;
  std::string reader_;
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
