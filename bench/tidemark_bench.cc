// tidemark_bench [--quick | --rounds=N] [tidemark-binary]
//
// Holds tidemark's pack, pack-all pass and last-read adjustment against a
// small C program that makes the same bytes durable, on generated inputs in a
// temporary directory, and prints one Markdown table with each case's ratio,
// target, verdict and peak memory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "bench_files.h"

namespace bench {
namespace {

// Run resolves the executables, generates inputs under a fresh temporary root, measures groups of
// tidemark runs beside their baselines, gathers the file sizes, deletes the root and only then
// prints the table. Results travel as Measured series: PairedRatio turns two of them into one
// ratio, Target and Verdict judge it, and RatioRow or InfoRow makes the text cells that PrintRow
// writes. Progress goes to stderr, which leaves stdout to the report. main parses the arguments
// and turns a filesystem exception into exit status 1.
constexpr int kDefaultRounds = 5;
constexpr int kQuickRounds = 2;

// A bound that must hold and the figure aimed at.
struct Target {
  // An inclusive upper bound: a value equal to it still passes.
  double limit = 0;
  // Not above limit; when the two are equal there is no separate goal, a case TargetText and
  // Verdict both test for.
  double goal = 0;
};

constexpr Target kOneBoardTarget{1.0, 0.9};
constexpr Target kBackupsTarget{1.2, 1.05};
constexpr Target kLastReadTarget{1.1, 1.1};
constexpr Target kPassWithUsersTarget{1.5, 1.2};
constexpr Target kCheckTarget{1.2, 1.2};
// In MiB, whereas the targets above are ratios of tidemark's time to the baseline's.
constexpr Target kPeakMiBTarget{8, 4};

// mkdtemp writes the unique suffix over the X's in place, so the pattern is a mutable string and
// doubles as the result. An empty TMPDIR counts as unset; otherwise the directory would be made
// directly under the file system's root.
std::string TemporaryRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tidemark-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
  return pattern;
}

// The format must hold exactly one conversion, for a double. snprintf cuts the text at 63
// characters.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Paths are relative to the master directory. A missing file makes file_size throw the
// filesystem_error that main catches.
uint64_t Bytes(const std::string& masterDirectory, const std::vector<std::string>& paths) {
  uint64_t total = 0;
  for (const std::string& path : paths) total += std::filesystem::file_size(masterDirectory + "/" + path);
  return total;
}

// Decimal megabytes: 2500000 bytes read "2.5 MB", while peak memory is shown in units of 1024 *
// 1024 bytes.
std::string Megabytes(uint64_t bytes) { return Format("%.1f MB", static_cast<double>(bytes) / 1e6); }

std::string Seconds(const std::vector<double>& seconds) {
  Summary s = Summarize(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%.3f [%.3f..%.3f]", s.median, s.min, s.max);
  return text;
}

double Median(const std::vector<double>& seconds) { return Summarize(seconds).median; }

double PeakMiB(long kib) { return static_cast<double>(kib) / 1024.0; }

// With the unit "x", {1.0, 0.9} gives "<= 1.00x, goal 0.90x", and {1.1, 1.1} gives just "<=
// 1.10x".
std::string TargetText(const Target& target, const char* unit) {
  std::string text = "<= " + Format("%.2f", target.limit) + unit;
  if (target.goal < target.limit) text += ", goal " + Format("%.2f", target.goal) + unit;
  return text;
}

// The order of the tests matters: a miss is ruled out first, then a target without its own goal.
// For {1.2, 1.05}, 1.3 is "MISSED", 1.1 is "met (not the goal)" and 1.05 is "goal met".
std::string Verdict(double value, const Target& target) {
  if (value > target.limit) return "MISSED";
  if (target.goal == target.limit) return "met";
  return value <= target.goal ? "goal met" : "met (not the goal)";
}

// 5120 KiB is 5 MiB, under the limit of 8 but over the goal of 4, so the cell reads "5.00, met
// (not the goal)".
std::string PeakText(long kib) { return Format("%.2f, ", PeakMiB(kib)) + Verdict(PeakMiB(kib), kPeakMiBTarget); }

// One table line, its cells already formatted. RatioRow, InfoRow and the heading rows fill it by
// position, so the fields must stay in the order of the printed columns.
struct Row {
  std::string name;
  std::string input;
  std::string tidemark;
  std::string baseline;
  std::string copy;
  std::string ratio;
  std::string target;
  std::string verdict;
  std::string peak;
};

void PrintRow(const Row& row) {
  std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", row.name.c_str(), row.input.c_str(),
              row.tidemark.c_str(), row.baseline.c_str(), row.copy.c_str(), row.ratio.c_str(), row.target.c_str(),
              row.verdict.c_str(), row.peak.c_str());
}

// The median of each round's ratio: the two runs of a round follow each other, so a change in the
// machine's load from one round to the next touches both.
double PairedRatio(const Measured& tidemark, const Measured& copy) {
  // Entry i of both series must come from the same round, and copy needs at least as many entries
  // as tidemark. Times {2, 6, 3} against {1, 4, 3} give ratios 2, 1.5 and 1, so the result is 1.5,
  // although the two medians are both 3.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < tidemark.seconds.size(); ++i) ratios.push_back(tidemark.seconds[i] / copy.seconds[i]);
  return Median(ratios);
}

// tidemark's seconds against its baseline's, with the target the ratio must meet if it has one.
Row RatioRow(std::string name, std::string input, const Measured& tidemark, std::string baseline, const Measured& copy,
             const std::optional<Target>& target) {
  // Text and verdict share this unrounded value, so 1.004 against a limit of 1.0 prints "1.00x"
  // and is still "MISSED".
  const double ratio = PairedRatio(tidemark, copy);
  return {std::move(name),
          std::move(input),
          Seconds(tidemark.seconds),
          std::move(baseline),
          Seconds(copy.seconds),
          Format("%.2fx", ratio),
          target ? TargetText(*target, "x") : "none set",
          target ? Verdict(ratio, *target) : "-",
          PeakText(tidemark.peakKiB)};
}

// A case shown for scale only.
Row InfoRow(std::string name, std::string input, const Measured& tidemark) {
  // The five empty cells are the baseline, its input for comparison and the judgement, which a
  // case without a counterpart does not have.
  return {std::move(name), std::move(input), Seconds(tidemark.seconds), "", "", "", "", "", PeakText(tidemark.peakKiB)};
}

// The machine's one-minute load average: other work on it shows in the figures.
double LoadAverage() {
  double load = 0;
  // getloadavg returns the number of samples it stored; -1 in the report therefore means that no
  // load was available.
  return ::getloadavg(&load, 1) == 1 ? load : -1;
}

void Progress(const char* what, int rounds) {
  std::fprintf(stderr, "tidemark_bench: %s, %d round%s ...\n", what, rounds, rounds == 1 ? "" : "s");
}

// realpath allocates its result when given a null buffer, so the path is copied into a string and
// the buffer freed here.
std::string AbsoluteExecutable(const std::string& path) {
  char* absolute = ::realpath(path.c_str(), nullptr);
  if (absolute == nullptr || ::access(absolute, X_OK) != 0) Fail("executable " + path);
  std::string result = absolute;
  std::free(absolute);
  return result;
}

// The first list is taken by value and extended, so a caller's own list, such as passFiles, stays
// usable without the additions.
std::vector<std::string> Joined(std::vector<std::string> paths, const std::vector<std::string>& more) {
  paths.insert(paths.end(), more.begin(), more.end());
  return paths;
}

int Run(const std::string& givenBinary, int rounds) {
  // The children run in their own working directories.
  const std::string binary = AbsoluteExecutable(givenBinary);
  const Layout layout(TemporaryRoot());
  std::fprintf(stderr, "tidemark_bench: generating inputs in %s ...\n", layout.root.c_str());
  const Inputs inputs = GenerateInputs(layout);
  const double loadBefore = LoadAverage();
  const Bench bench(binary, AbsoluteExecutable(DURABLE_COPY_BINARY), AbsoluteExecutable(READ_ONCE_BINARY), layout);

  const std::vector<std::string> bigFiles =
      Joined(BoardFilePaths(kBigInput, {inputs.big}), {UserFilePath(inputs.bigUsers)});
  const std::vector<std::string> passFiles = BoardFilePaths(kPassInput, inputs.pass);
  const std::vector<std::string> passAndUserFiles = Joined(passFiles, {UserFilePath(inputs.passUsers)});
  const std::vector<std::string> manyFiles = BoardFilePaths(kManyInput, inputs.many);
  const std::vector<std::string> fernFiles =
      Joined(BoardFilePaths(kFernBoardInput, {inputs.fern}), {UserFilePath(inputs.fernUsers)});

  Progress("one board", rounds);
  // The position in this list is the index used when the rows are printed: 0 is tidemark, 1 its
  // baseline, 2 the smaller board shown for information.
  const std::vector<Measured> one =
      Measure({bench.PackBoard({kBigInput}, inputs.big, &inputs.bigUsers), bench.Copy({bigFiles, {}, Sync::kEachFile}),
               bench.PackBoard({kTenthInput}, inputs.tenth, &inputs.tenthUsers)},
              rounds);
  Progress("pack-all pass", rounds);
  // Tidemark cases sit at the even indexes, each directly followed by its own baseline.
  // PairedRatio counts on these neighbours, so a new case must be added as a pair and the row
  // indexes below kept in step.
  const std::vector<Measured> pass =
      Measure({bench.PackAll({kManyInput}, inputs.many, nullptr),
               bench.Copy({manyFiles, BackupFilePaths(kManyInput, inputs.many), Sync::kFileSystem}),
               bench.PackAll({kPassInput, kPassUsersInput}, inputs.pass, &inputs.passUsers),
               bench.Copy({passAndUserFiles, {}, Sync::kFileSystem}), bench.PackAll({kPassInput}, inputs.pass, nullptr),
               bench.Copy({passFiles, {}, Sync::kFileSystem})},
              rounds);
  Progress("last-read adjustment of one board", rounds);
  const std::vector<Measured> lastRead =
      Measure({bench.PackBoard({kFernBoardInput, kFernUsersInput}, inputs.fern, &inputs.fernUsers),
               bench.Copy({fernFiles, {}, Sync::kEachFile})},
              rounds);
  // The check reads the header files and the user file; of the text files it needs the size.
  std::vector<std::string> checkRead{UserFilePath(inputs.passUsers)};
  std::vector<std::string> checkSized;
  // The split by even and odd index relies on BoardFilePaths listing a board's header file first
  // and its text file second.
  for (std::size_t i = 0; i < passFiles.size(); ++i) (i % 2 == 0 ? checkRead : checkSized).push_back(passFiles[i]);
  Progress("check", rounds);
  const std::vector<Measured> check =
      Measure({bench.Check({kPassInput, kPassUsersInput}), bench.ReadOnce(checkRead, checkSized)}, rounds);
  const long floorKiB = bench.SpawnFloorKiB();
  const uint64_t passUserBytes = std::filesystem::file_size(layout.master + "/" + UserFilePath(inputs.passUsers));
  const uint64_t passBytes = Bytes(layout.master, passFiles);
  const uint64_t manyBytes = Bytes(layout.master, manyFiles);
  const uint64_t bigBytes = Bytes(layout.master, bigFiles);
  const uint64_t fernBytes = Bytes(layout.master, fernFiles);
  const std::string fileSystem = FileSystemType(layout.root);
  const double loadAfter = LoadAverage();
  // The sizes and the file system type above are read from this tree, so it can go only after
  // them.
  std::filesystem::remove_all(layout.root);

  std::printf("tidemark benchmark: %s\n\n", binary.c_str());
  std::printf(
      "Inputs generated in a temporary directory on %s; %d round(s); seconds as median [min..max].\n"
      "Every run gets a fresh copy of its inputs (not timed), then a syncfs, so it starts with the page\n"
      "cache warm and nothing dirty; the runs of one group alternate round by round, and a ratio is the\n"
      "median of the rounds' ratios of tidemark's run to the baseline run that follows it. The baseline is\n"
      "one process written in C that reads and writes 64 KiB at a time, timed from its fork to its exit\n"
      "as tidemark is. Peak memory is the ru_maxrss of the tidemark child (a child that does nothing:\n"
      "%.2f MiB), target %s.\n"
      "Load average before and after the measurement: %.1f, %.1f.\n\n",
      fileSystem.c_str(), rounds, PeakMiB(floorKiB), TargetText(kPeakMiBTarget, " MiB").c_str(), loadBefore, loadAfter);
  PrintRow({"case", "input", "tidemark s", "baseline", "baseline s", "ratio", "target", "verdict", "peak MiB"});
  // Markdown's separator row; "---:" aligns a column of figures to the right.
  PrintRow({"---", "---", "---:", "---", "---:", "---:", "---", "---", "---"});
  const std::string fsyncEach = "copy its two files and the user file, fsync each and the directory";
  PrintRow(RatioRow("pack one board",
                    "26000 msgs, 10% deleted, LUMAUser.Log of 5000 users (" + Megabytes(bigBytes) + ")", one[0],
                    fsyncEach, one[1], kOneBoardTarget));
  PrintRow(RatioRow("pack-all -A",
                    "639 boards x 200 msgs, 5% deleted, last night's backups present (" + Megabytes(manyBytes) + ")",
                    pass[0], "remove the old backups, copy the board files, one syncfs", pass[1], kBackupsTarget));
  PrintRow(RatioRow("last-read adjustment",
                    "board 300: 1000 msgs, half deleted, FernUser.Log of 50000 users (" + Megabytes(fernBytes) + ")",
                    lastRead[0], fsyncEach, lastRead[1], kLastReadTarget));
  PrintRow(RatioRow("pack-all -A",
                    "639 boards x 200 msgs, 10% deleted, FernUser.Log of 50000 users (" + Megabytes(passUserBytes) +
                        ") with a pointer on every board",
                    pass[2], "copy the board files and the user file, one syncfs", pass[3], kPassWithUsersTarget));
  PrintRow(RatioRow("check --check -A", "the same 639 boards and FernUser.Log, nothing to report",
                    check[0], "read the header files and the user file once, the text files' sizes", check[1],
                    kCheckTarget));
  // Without a target the row shows "none set" and "-", but still gets a ratio and a peak verdict.
  PrintRow(RatioRow("pack-all -A", "the same without a user file (" + Megabytes(passBytes) + ")", pass[4],
                    "copy the board files, one syncfs", pass[5], std::nullopt));
  PrintRow(InfoRow("pack one board", "2600 msgs, LUMAUser.Log of 5000 users", one[2]));
  std::printf("\nThe last two rows are for information; no target is set for them.\n");
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tidemark_bench [--quick | --rounds=N] [tidemark-binary]\n"
               "  --quick     %d rounds instead of %d\n",
               kQuickRounds, kDefaultRounds);
  return 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  std::string binary = TIDEMARK_BINARY;
  int rounds = bench::kDefaultRounds;
  constexpr const char* kRoundsOption = "--rounds=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") {
      // Options are applied in order, so the last of several --quick and --rounds= decides the
      // count.
      rounds = bench::kQuickRounds;
    } else if (argument.rfind(kRoundsOption, 0) == 0) {
      // atoi yields 0 for text without a leading number, so "--rounds=abc" ends in the usage
      // message just as "--rounds=0" does.
      rounds = std::atoi(argument.c_str() + std::strlen(kRoundsOption));
      if (rounds < 1) return bench::Usage();
    } else if (argument.empty() || argument[0] == '-' || i != argc - 1) {
      // The binary is accepted only as the last argument, so options have to come before it; an
      // empty argument is refused anywhere.
      return bench::Usage();
    } else {
      binary = argument;
    }
  }
  try {
    return bench::Run(binary, rounds);
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "tidemark_bench: %s\n", error.what());
    return 1;
  }
}
