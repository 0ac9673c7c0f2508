#include "bench_cases.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_files.h"

namespace bench {
namespace {

std::string HeaderName(int board) { return "MData." + Suffix(board); }
std::string TextName(int board) { return "MBase." + Suffix(board); }

BoardOnDisk WriteBoardIn(const std::string& directory, int board, const BoardShape& shape, const Prose& prose) {
  return {board, WriteBoard(directory + "/" + HeaderName(board), directory + "/" + TextName(board), shape, prose)};
}

std::string MakeInputDirectory(const Layout& layout, const char* input) {
  std::string directory = layout.master + "/" + input;
  MakeDirectory(directory);
  return directory;
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  OutFile file(path);
  for (const std::string& line : lines) file.Write(line + "\r\n");
  file.Close();
}

// The packed board and its untouched backups.
std::string CheckBoardAfterPack(const std::string& directory, const BoardOnDisk& board) {
  const std::string backup = directory + "/MD" + Suffix(board.board) + ".BAK";
  if (!Exists(backup) || FileSize(backup) != board.facts.headerBytes) return backup + " is not the old header file";
  return CheckPackedBoard(directory + "/" + HeaderName(board.board), directory + "/" + TextName(board.board),
                          board.facts);
}

}  // namespace

Layout::Layout(std::string rootDirectory)
    : root(std::move(rootDirectory)),
      master(root + "/master"),
      run(root + "/RUN"),
      work(run + "/WORK"),
      out(root + "/OUT"),
      childOutput(root + "/tidemark-output.txt") {
  MakeDirectory(master);
  MakeDirectory(run);
  // Line 1 "*": no log file.
  WriteTextFile(run + "/LUMAPARM.LUM", {"*", "", "Night Owl", "", "", "", "", "", "", "", "Jim Smith"});
}

Inputs GenerateInputs(const Layout& layout) {
  const Prose prose(1);
  Inputs inputs;

  const std::string big = MakeInputDirectory(layout, kBigInput);
  inputs.big = WriteBoardIn(big, 12, {26000, 0.10, true, 11}, prose);
  inputs.bigUsers = {"LUMAUser.Log", 559, 214, 5000, 12, 26000, 0.8, 12};
  WriteUserFile(big + "/" + inputs.bigUsers.fileName, inputs.bigUsers);

  const std::string tenth = MakeInputDirectory(layout, kTenthInput);
  inputs.tenth = WriteBoardIn(tenth, 12, {2600, 0.10, true, 21}, prose);
  inputs.tenthUsers = {"LUMAUser.Log", 559, 214, 5000, 12, 2600, 0.8, 22};
  WriteUserFile(tenth + "/" + inputs.tenthUsers.fileName, inputs.tenthUsers);

  // Every tenth board has nothing deleted; the backups are the boards of an earlier pack.
  const std::string many = MakeInputDirectory(layout, kManyInput);
  for (int board = 1; board <= 639; ++board) {
    const double deleted = board % 10 == 0 ? 0.0 : 0.05;
    inputs.many.push_back(WriteBoardIn(many, board, {200, deleted, false, 1000u + board}, prose));
    WriteBoard(many + "/MD" + Suffix(board) + ".BAK", many + "/MB" + Suffix(board) + ".BAK",
               {200, 0.0, false, 5000u + board}, prose);
  }

  // A small board, so that the user file is most of the work.
  const BoardShape fernBoard{100, 0.20, false, 31};
  const std::string fern = MakeInputDirectory(layout, kFernInput);
  inputs.fern = WriteBoardIn(fern, 400, fernBoard, prose);
  inputs.fernUsers = {"FernUser.Log", 1411, 640, 50000, 400, 100, 0.7, 32};
  WriteUserFile(fern + "/" + inputs.fernUsers.fileName, inputs.fernUsers);
  WriteBoardIn(MakeInputDirectory(layout, kFernBoardOnlyInput), 400, fernBoard, prose);
  return inputs;
}

ChildCommand Bench::Command(std::vector<std::string> arguments) const {
  return {binary_, std::move(arguments), layout_.run, {"TIDEMARK_DRIVE_C=" + layout_.run}, layout_.childOutput};
}

Trial Bench::TidemarkTrial(const char* input, ChildCommand command, std::function<std::string()> check) const {
  return [this, input, command = std::move(command), check = std::move(check)] {
    RemoveTree(layout_.work);
    CopyTreeForSetup(layout_.master + "/" + input, layout_.work);
    SyncFileSystem(layout_.root);
    ChildResult result = RunChild(command);
    // With -Q tidemark prints nothing unless something went wrong.
    std::string problem = FileSize(layout_.childOutput) != 0 ? "tidemark printed something; see " + layout_.childOutput
                                                             : check();
    if (!problem.empty()) {
      std::fprintf(stderr, "tidemark_bench: %s\n", problem.c_str());
      std::exit(1);
    }
    return Sample{result.seconds, result.peakKiB};
  };
}

Trial Bench::PackBoard(const char* input, const BoardOnDisk& board, const UserFileShape* users) const {
  const std::string control = "PACK" + Suffix(board.board) + ".CTL";
  WriteTextFile(layout_.run + "/" + control, {std::to_string(board.board) + " C:\\WORK\\ Pack"});
  auto check = [this, input, &board, users, map = board.facts.RenumberingMap()] {
    std::string problem = CheckBoardAfterPack(layout_.work, board);
    if (problem.empty() && users != nullptr) {
      problem = CheckUserFile(layout_.master + "/" + input + "/" + users->fileName,
                              layout_.work + "/" + users->fileName, *users, map);
    }
    return problem;
  };
  return TidemarkTrial(input, Command({"-Q", "-F" + control}), check);
}

Trial Bench::PackAll(const char* input, const std::vector<BoardOnDisk>& boards) const {
  auto check = [this, &boards] {
    for (const BoardOnDisk& board : boards) {
      std::string problem = CheckBoardAfterPack(layout_.work, board);
      if (!problem.empty()) return problem;
    }
    return std::string();
  };
  return TidemarkTrial(input, Command({"-Q", "-A", "-PC:\\WORK\\"}), check);
}

Trial Bench::Copy(const char* input, std::vector<std::string> names, bool sync) const {
  return [this, input, names = std::move(names), sync] {
    RemoveTree(layout_.out);
    MakeDirectory(layout_.out);
    SyncFileSystem(layout_.root);
    std::vector<char> buffer(kCopyBufferSize);
    const std::string from = layout_.master + "/" + input;
    double seconds = TimeSeconds([&] {
      for (const std::string& name : names.empty() ? RegularFilesIn(from) : names) {
        CopyFile(from + "/" + name, layout_.out + "/" + name, sync, buffer);
      }
      if (sync) SyncDirectory(layout_.out);
    });
    return Sample{seconds, 0};
  };
}

long Bench::SpawnFloorKiB() const {
  return RunChild({"/bin/true", {}, layout_.run, {}, layout_.childOutput}).peakKiB;
}

std::vector<Measured> Measure(const std::vector<Trial>& trials, int rounds) {
  std::vector<Measured> measured(trials.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t t = 0; t < trials.size(); ++t) {
      Sample sample = trials[t]();
      measured[t].seconds.push_back(sample.seconds);
      measured[t].peakKiB = std::max(measured[t].peakKiB, sample.peakKiB);
    }
  }
  return measured;
}

}  // namespace bench
