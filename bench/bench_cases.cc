// Generating the inputs, the tidemark and copy trials, and the checks of what tidemark left.
#include "bench_cases.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_files.h"

namespace bench {
namespace {

namespace fs = std::filesystem;


// Generates master files for every input and builds the trials that measure a child process on
// them. GenerateInputs writes boards and user files under the master directory and keeps what each
// board should look like after a pack. A Bench method only prepares arguments and returns a
// closure; when called, it restores whatever directory its child changes, syncs the file system
// and runs the child. The tidemark trials then check the outcome and end the process on a problem.
// The closures hold a pointer to their Bench, which refers to the Layout, so both must outlive
// them, and the masters must exist before a trial runs.
std::string HeaderName(int board) { return "MData." + Suffix(board); }
std::string TextName(int board) { return "MBase." + Suffix(board); }
std::string HeaderBackupName(int board) { return "MD" + Suffix(board) + ".BAK"; }
std::string TextBackupName(int board) { return "MB" + Suffix(board) + ".BAK"; }

BoardOnDisk WriteBoardIn(const std::string& directory, int board, const BoardShape& shape, const Prose& prose) {
  return {board, WriteBoard(directory + "/" + HeaderName(board), directory + "/" + TextName(board), shape, prose)};
}

// Makes one level only, so layout.master must exist already; the Layout constructor sees to that.
std::string MakeInputDirectory(const Layout& layout, const char* input) {
  std::string directory = layout.master + "/" + input;
  fs::create_directory(directory);
  return directory;
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  OutFile file(path);
  for (const std::string& line : lines) file.Write(line + "\r\n");
  file.Close();
}

// The packed board and its untouched backups.
std::string CheckBoardAfterPack(const std::string& directory, const BoardOnDisk& board) {
  const std::string backup = directory + "/" + HeaderBackupName(board.board);
  // The existence test comes first because file_size throws for a missing file. The expected size
  // is that of the board before the pack: 1000 messages give 1000 * 177 = 177000 bytes.
  if (!fs::exists(backup) || fs::file_size(backup) != board.facts.headerBytes) {
    return backup + " is not the old header file";
  }
  return CheckPackedBoard(directory + "/" + HeaderName(board.board), directory + "/" + TextName(board.board),
                          board.facts);
}

UsersOnDisk WriteUsersIn(const Layout& layout, const char* input, const UserFileShape& shape) {
  const UsersOnDisk users{input, shape};
  // The path comes from UserFilePath, the same function PackCheck uses later to find the original.
  // The input directory must have been made before this call.
  WriteUserFile(layout.master + "/" + UserFilePath(users), shape);
  return users;
}

}  // namespace

// Members initialize in declaration order, so root is filled before the paths built from it, and
// run before work. The root directory itself must exist; work and out are left to the trials,
// which recreate them.
Layout::Layout(std::string rootDirectory)
    : root(std::move(rootDirectory)),
      master(root + "/master"),
      run(root + "/RUN"),
      work(run + "/WORK"),
      out(root + "/OUT"),
      childOutput(root + "/tidemark-output.txt") {
  fs::create_directory(master);
  fs::create_directory(run);
  // Line 1 "*": no log file.
  WriteTextFile(run + "/LUMAPARM.LUM", {"*", "", "Night Owl", "", "", "", "", "", "", "", "Jim Smith"});
}

Inputs GenerateInputs(const Layout& layout) {
  // One text pool serves all boards, and every seed is a constant, so repeated runs with the same
  // standard library produce the same inputs.
  const Prose prose(1);
  Inputs inputs;

  inputs.big = WriteBoardIn(MakeInputDirectory(layout, kBigInput), 12, {26000, 0.10, true, 11}, prose);
  // The pointer limit, 26000, equals the board's message count. It must not exceed it, since
  // CheckUserFile looks each pointer up in a map that ends at the last message.
  inputs.bigUsers = WriteUsersIn(layout, kBigInput, {"LUMAUser.Log", 559, 214, 5000, 12, 12, 26000, 0.8, 12});

  inputs.tenth = WriteBoardIn(MakeInputDirectory(layout, kTenthInput), 12, {2600, 0.10, true, 21}, prose);
  inputs.tenthUsers = WriteUsersIn(layout, kTenthInput, {"LUMAUser.Log", 559, 214, 5000, 12, 12, 2600, 0.8, 22});

  const std::string pass = MakeInputDirectory(layout, kPassInput);
  // Boards run to 639 because a table of 640 entries is indexed from 0, so 639 is the last board
  // with a pointer.
  for (int board = 1; board <= 639; ++board) {
    inputs.pass.push_back(WriteBoardIn(pass, board, {200, 0.10, false, 3000u + board}, prose));
  }
  MakeInputDirectory(layout, kPassUsersInput);
  inputs.passUsers = WriteUsersIn(layout, kPassUsersInput, {"FernUser.Log", 1411, 640, 50000, 1, 639, 200, 0.7, 41});

  // Every tenth board has nothing deleted; the backups are the boards of an earlier pack.
  const std::string many = MakeInputDirectory(layout, kManyInput);
  for (int board = 1; board <= 639; ++board) {
    const double deleted = board % 10 == 0 ? 0.0 : 0.05;
    inputs.many.push_back(WriteBoardIn(many, board, {200, deleted, false, 1000u + board}, prose));
    // The returned facts are dropped: after a pack, the backup is compared with the facts of the
    // board it was made from. The separate seed range gives these older files other contents than
    // the current board.
    WriteBoard(many + "/" + HeaderBackupName(board), many + "/" + TextBackupName(board),
               {200, 0.0, false, 5000u + board}, prose);
  }

  inputs.fern = WriteBoardIn(MakeInputDirectory(layout, kFernBoardInput), 300, {1000, 0.50, false, 31}, prose);
  MakeInputDirectory(layout, kFernUsersInput);
  // First and last board are both 300, so only that entry gets pointers up to 1000. The other
  // entries have no map in PackCheck and must come through a pack unchanged.
  inputs.fernUsers = WriteUsersIn(layout, kFernUsersInput, {"FernUser.Log", 1411, 640, 50000, 300, 300, 1000, 0.7, 32});
  return inputs;
}

namespace {

std::vector<std::string> PathsOfBoards(const char* input, const std::vector<BoardOnDisk>& boards,
                                       std::string (*header)(int), std::string (*text)(int)) {
  // Lists header then text for each board, relative to the master directory, with the two
  // functions choosing live or backup names. Board 7 of PASS gives PASS/MData.007 and
  // PASS/MBase.007.
  std::vector<std::string> paths;
  for (const BoardOnDisk& board : boards) {
    paths.push_back(std::string(input) + "/" + header(board.board));
    paths.push_back(std::string(input) + "/" + text(board.board));
  }
  return paths;
}

}  // namespace

std::vector<std::string> BoardFilePaths(const char* input, const std::vector<BoardOnDisk>& boards) {
  return PathsOfBoards(input, boards, HeaderName, TextName);
}

std::vector<std::string> BackupFilePaths(const char* input, const std::vector<BoardOnDisk>& boards) {
  return PathsOfBoards(input, boards, HeaderBackupName, TextBackupName);
}

std::string UserFilePath(const UsersOnDisk& users) { return std::string(users.input) + "/" + users.shape.fileName; }

ChildCommand Bench::Command(std::vector<std::string> arguments) const {
  return {binary_, std::move(arguments), layout_.run, {{"TIDEMARK_DRIVE_C", layout_.run}}, layout_.childOutput};
}

Trial Bench::TidemarkTrial(InputNames inputs, ChildCommand command, std::function<std::string()> check) const {
  // The arguments move into the closure so that it can be called once per round. A pack changes
  // its files, so each call starts from a fresh WORK.
  return [this, inputs = std::move(inputs), command = std::move(command), check = std::move(check)] {
    fs::remove_all(layout_.work);
    fs::create_directory(layout_.work);
    // Inputs combined in one trial must not share a file name, because copying onto an existing
    // file throws.
    for (const char* input : inputs) CopyFilesForSetup(layout_.master + "/" + input, layout_.work);
    SyncFileSystem(layout_.root);
    ChildResult result = RunChild(command);
    // With -Q tidemark prints nothing unless something went wrong.
    std::string problem =
        fs::file_size(layout_.childOutput) != 0 ? "tidemark printed something; see " + layout_.childOutput : check();
    if (!problem.empty()) {
      std::fprintf(stderr, "tidemark_bench: %s\n", problem.c_str());
      std::exit(1);
    }
    return Sample{result.seconds, result.peakKiB};
  };
}

std::function<std::string()> Bench::PackCheck(std::vector<BoardOnDisk> boards, const UsersOnDisk* users) const {
  // The maps are built once, with the trial, and reused by each check. Boards outside the list
  // keep an empty map, which tells CheckUserFile that their pointers must be unchanged.
  RenumberingMaps maps;
  if (users != nullptr) {
    maps.resize(static_cast<std::size_t>(users->shape.entries));
    for (const BoardOnDisk& board : boards) {
      maps.at(static_cast<std::size_t>(board.board)) = board.facts.RenumberingMap();
    }
  }
  // The boards are copied into the closure, but users stays a pointer, so that object must live as
  // long as the trial.
  return [this, boards = std::move(boards), users, maps = std::move(maps)] {
    for (const BoardOnDisk& board : boards) {
      std::string problem = CheckBoardAfterPack(layout_.work, board);
      if (!problem.empty()) return problem;
    }
    if (users == nullptr) return std::string();
    return CheckUserFile(layout_.master + "/" + UserFilePath(*users), layout_.work + "/" + users->shape.fileName,
                         users->shape, maps);
  };
}

Trial Bench::PackBoard(InputNames inputs, const BoardOnDisk& board, const UsersOnDisk* users) const {
  const std::string control = "PACK" + Suffix(board.board) + ".CTL";
  WriteTextFile(layout_.run + "/" + control, {std::to_string(board.board) + " C:\\WORK\\ Pack"});
  return TidemarkTrial(std::move(inputs), Command({"-Q", "-F" + control}), PackCheck({board}, users));
}

Trial Bench::PackAll(InputNames inputs, const std::vector<BoardOnDisk>& boards, const UsersOnDisk* users) const {
  // The boards are not named on the command line; the list serves the check alone and should match
  // what the inputs put into WORK.
  return TidemarkTrial(std::move(inputs), Command({"-Q", "-A", "-PC:\\WORK\\"}), PackCheck(boards, users));
}

Trial Bench::Copy(CopyWork work) const {
  std::vector<std::string> arguments{work.sync == Sync::kEachFile ? "each" : "fs", layout_.out};
  // The target directory is flat, so the copier gets bare names: MANY/MD007.BAK becomes
  // -rMD007.BAK.
  for (const std::string& path : work.stale) arguments.push_back("-r" + fs::path(path).filename().string());
  arguments.insert(arguments.end(), work.paths.begin(), work.paths.end());
  ChildCommand command{copier_, std::move(arguments), layout_.master, {}, layout_.childOutput};
  // The stale list is moved only now, after the loop above has read it. The closure needs it to
  // put the old files back before every run, since the copier removes them.
  return [this, stale = std::move(work.stale), command = std::move(command)] {
    fs::remove_all(layout_.out);
    fs::create_directory(layout_.out);
    for (const std::string& path : stale) {
      fs::copy_file(layout_.master + "/" + path, layout_.out / fs::path(path).filename());
    }
    SyncFileSystem(layout_.root);
    return Sample{RunChild(command).seconds, 0};
  };
}

Trial Bench::Check(InputNames inputs) const {
  // Runs without -Q, because the verdict is read from the report.
  ChildCommand command = Command({"-A", "-PC:\\WORK\\", "--check"});
  return [this, inputs = std::move(inputs), command = std::move(command)] {
    fs::remove_all(layout_.work);
    fs::create_directory(layout_.work);
    for (const char* input : inputs) CopyFilesForSetup(layout_.master + "/" + input, layout_.work);
    SyncFileSystem(layout_.root);
    ChildResult result = RunChild(command);  // a finding would be exit status 3
    std::ifstream output(layout_.childOutput);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string report((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    // The leading newline makes the match cover a whole last line. An empty report fails as well.
    if (!report.ends_with("\nFindings: 0\n")) {
      std::fprintf(stderr, "tidemark_bench: the check found something; see %s\n", layout_.childOutput.c_str());
      std::exit(1);
    }
    return Sample{result.seconds, result.peakKiB};
  };
}

Trial Bench::ReadOnce(const std::vector<std::string>& paths, const std::vector<std::string>& sized) const {
  std::vector<std::string> arguments;
  for (const std::string& path : sized) arguments.push_back("-s" + path);
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  ChildCommand command{reader_, std::move(arguments), layout_.master, {}, layout_.childOutput};
  // No directory is rebuilt here: the child works on the masters directly and only reads them.
  return [this, command = std::move(command)] {
    SyncFileSystem(layout_.root);
    return Sample{RunChild(command).seconds, 0};
  };
}

long Bench::SpawnFloorKiB() const { return RunChild({"/bin/true", {}, layout_.run, {}, layout_.childOutput}).peakKiB; }

std::vector<Measured> Measure(const std::vector<Trial>& trials, int rounds) {
  std::vector<Measured> measured(trials.size());
  for (int round = 0; round < rounds; ++round) {
    // Trials form the inner loop: three trials and two rounds run as 0, 1, 2, 0, 1, 2. Entry r of
    // a trial's seconds therefore belongs to round r.
    for (std::size_t t = 0; t < trials.size(); ++t) {
      Sample sample = trials[t]();
      measured[t].seconds.push_back(sample.seconds);
      measured[t].peakKiB = std::max(measured[t].peakKiB, sample.peakKiB);
    }
  }
  return measured;
}

}  // namespace bench
