// tidemark_bench [--quick | --rounds=N] [tidemark-binary]
//
// Holds tidemark's pack, pack-all pass and last-read adjustment against
// copying the same bytes durably, on generated inputs in a temporary
// directory, and prints one Markdown table with each case's ratio, target,
// verdict and peak memory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "bench_files.h"

namespace bench {
namespace {

constexpr int kDefaultRounds = 5;
constexpr int kQuickRounds = 2;

// A bound that must hold and the figure aimed at.
struct Target {
  double limit = 0;
  double goal = 0;
};

constexpr Target kOneBoardTarget{1.0, 1.0};
constexpr Target kPassTarget{1.5, 1.2};
constexpr Target kPassWithUsersTarget{2.0, 1.5};
constexpr Target kLastReadTarget{1.3, 1.3};
constexpr Target kPeakMiBTarget{8, 4};

std::string TemporaryRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tidemark-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
  return pattern;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

uint64_t Bytes(const std::string& masterDirectory, const std::vector<std::string>& paths) {
  uint64_t total = 0;
  for (const std::string& path : paths) total += FileSize(masterDirectory + "/" + path);
  return total;
}

std::string Megabytes(uint64_t bytes) { return Format("%.1f MB", static_cast<double>(bytes) / 1e6); }

std::string Seconds(const std::vector<double>& seconds) {
  Summary s = Summarize(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%.3f [%.3f..%.3f]", s.median, s.min, s.max);
  return text;
}

double Median(const std::vector<double>& seconds) { return Summarize(seconds).median; }

double PeakMiB(long kib) { return static_cast<double>(kib) / 1024.0; }

std::string TargetText(const Target& target, const char* unit) {
  std::string text = "<= " + Format("%.2f", target.limit) + unit;
  if (target.goal < target.limit) text += ", goal " + Format("%.2f", target.goal) + unit;
  return text;
}

std::string Verdict(double value, const Target& target) {
  if (value > target.limit) return "MISSED";
  if (target.goal == target.limit) return "met";
  return value <= target.goal ? "goal met" : "met (not the goal)";
}

std::string PeakText(long kib) { return Format("%.2f, ", PeakMiB(kib)) + Verdict(PeakMiB(kib), kPeakMiBTarget); }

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
  std::vector<double> ratios;
  for (std::size_t i = 0; i < tidemark.seconds.size(); ++i) ratios.push_back(tidemark.seconds[i] / copy.seconds[i]);
  return Median(ratios);
}

// tidemark's seconds against its baseline's, with the target the ratio must meet if it has one.
Row RatioRow(std::string name, std::string input, const Measured& tidemark, std::string baseline, const Measured& copy,
             const std::optional<Target>& target) {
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
  return {std::move(name), std::move(input), Seconds(tidemark.seconds), "", "", "", "", "", PeakText(tidemark.peakKiB)};
}

// Per round: the run with the user file less the run of the board alone.
Measured Net(const Measured& with, const Measured& without) {
  Measured net{{}, with.peakKiB};
  for (std::size_t i = 0; i < with.seconds.size(); ++i) net.seconds.push_back(with.seconds[i] - without.seconds[i]);
  return net;
}

// The machine's one-minute load average: other work on it shows in the figures.
double LoadAverage() {
  double load = 0;
  return ::getloadavg(&load, 1) == 1 ? load : -1;
}

void Progress(const char* what, int rounds) {
  std::fprintf(stderr, "tidemark_bench: %s, %d round%s ...\n", what, rounds, rounds == 1 ? "" : "s");
}

int Run(const std::string& givenBinary, int rounds) {
  // The child runs in its own working directory.
  char* absolute = ::realpath(givenBinary.c_str(), nullptr);
  if (absolute == nullptr || ::access(absolute, X_OK) != 0) Fail("tidemark binary " + givenBinary);
  const std::string binary = absolute;
  std::free(absolute);
  const Layout layout(TemporaryRoot());
  std::fprintf(stderr, "tidemark_bench: generating inputs in %s ...\n", layout.root.c_str());
  const Inputs inputs = GenerateInputs(layout);
  const double loadBefore = LoadAverage();
  const Bench bench(binary, layout);

  const std::vector<std::string> bigFiles = BoardFilePaths(kBigInput, {inputs.big});
  std::vector<std::string> passFiles = BoardFilePaths(kPassInput, inputs.pass);
  std::vector<std::string> passAndUserFiles = passFiles;
  passAndUserFiles.push_back(UserFilePath(inputs.passUsers));
  std::vector<std::string> manyFiles = BoardFilePaths(kManyInput, inputs.many);

  Progress("one board", rounds);
  const std::vector<Measured> one =
      Measure({bench.PackBoard({kBigInput}, inputs.big, &inputs.bigUsers), bench.Copy(bigFiles, Sync::kEachFile),
               bench.PackBoard({kTenthInput}, inputs.tenth, &inputs.tenthUsers)},
              rounds);
  Progress("pack-all pass", rounds);
  const std::vector<Measured> pass =
      Measure({bench.PackAll({kPassInput}, inputs.pass, nullptr), bench.Copy(passFiles, Sync::kFileSystem),
               bench.PackAll({kPassInput, kPassUsersInput}, inputs.pass, &inputs.passUsers),
               bench.Copy(passAndUserFiles, Sync::kFileSystem), bench.PackAll({kManyInput}, inputs.many, nullptr),
               bench.Copy(manyFiles, Sync::kFileSystem)},
              rounds);
  Progress("last-read adjustment of one board", rounds);
  const std::vector<Measured> lastRead =
      Measure({bench.PackBoard({kFernBoardInput, kFernUsersInput}, inputs.fern, &inputs.fernUsers),
               bench.PackBoard({kFernBoardInput}, inputs.fern, nullptr),
               bench.Copy({UserFilePath(inputs.fernUsers)}, Sync::kEachFile)},
              rounds);
  const long floorKiB = bench.SpawnFloorKiB();
  const uint64_t passUserBytes = FileSize(layout.master + "/" + UserFilePath(inputs.passUsers));
  const uint64_t fernUserBytes = FileSize(layout.master + "/" + UserFilePath(inputs.fernUsers));
  const uint64_t passBytes = Bytes(layout.master, passFiles);
  const uint64_t manyBytes = Bytes(layout.master, manyFiles);
  const uint64_t bigBytes = Bytes(layout.master, bigFiles);
  const std::string fileSystem = FileSystemType(layout.root);
  const double loadAfter = LoadAverage();
  RemoveTree(layout.root);

  std::printf("tidemark benchmark: %s\n\n", binary.c_str());
  std::printf(
      "Inputs generated in a temporary directory on %s; %d round(s); seconds as median [min..max].\n"
      "Every run gets a fresh copy of its inputs (not timed), then a syncfs, so it starts with the page\n"
      "cache warm and nothing dirty; the runs of one group alternate round by round, and a ratio is the\n"
      "median of the rounds' ratios of tidemark's run to the baseline run that follows it. Peak memory is the\n"
      "ru_maxrss of the tidemark child (a child that does nothing: %.2f MiB), target %s.\n"
      "Load average before and after the measurement: %.1f, %.1f.\n\n",
      fileSystem.c_str(), rounds, PeakMiB(floorKiB), TargetText(kPeakMiBTarget, " MiB").c_str(), loadBefore, loadAfter);
  PrintRow({"case", "input", "tidemark s", "baseline", "baseline s", "ratio", "target", "verdict", "peak MiB"});
  PrintRow({"---", "---", "---:", "---", "---:", "---:", "---", "---", "---"});
  const std::string fsyncEach = "copy both files, fsync each and the directory";
  const std::string syncfsOnce = "one process copies the board files, then one syncfs";
  PrintRow(RatioRow("pack one board", "26000 msgs (" + Megabytes(bigBytes) + "), LUMAUser.Log of 5000 users", one[0],
                    fsyncEach, one[1], kOneBoardTarget));
  PrintRow(InfoRow("pack one board", "2600 msgs, LUMAUser.Log of 5000 users", one[2]));
  PrintRow(RatioRow("pack-all -A", "639 boards x 200 msgs, 10% deleted (" + Megabytes(passBytes) + "), no user file",
                    pass[0], syncfsOnce, pass[1], kPassTarget));
  PrintRow(RatioRow("pack-all -A", "the same, FernUser.Log of 50000 users (" + Megabytes(passUserBytes) + ")", pass[2],
                    "one process copies the board files and the user file, then one syncfs", pass[3],
                    kPassWithUsersTarget));
  PrintRow(RatioRow("pack-all -A", "639 boards x 200 msgs, 5% deleted, backups present (" + Megabytes(manyBytes) + ")",
                    pass[4], syncfsOnce, pass[5], std::nullopt));
  PrintRow(RatioRow(
      "last-read adjustment",
      "one board's pointers in FernUser.Log of 50000 users (" + Megabytes(fernUserBytes) + "), net of the board's pack",
      Net(lastRead[0], lastRead[1]), "copy the user file, fsync it and the directory", lastRead[2], kLastReadTarget));
  std::printf(
      "\nThe last-read row is the pack of a 100-message board with the user file less, round by round,\n"
      "the same pack without it (%.3f s).\n",
      Median(lastRead[1].seconds));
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
      rounds = bench::kQuickRounds;
    } else if (argument.rfind(kRoundsOption, 0) == 0) {
      rounds = std::atoi(argument.c_str() + std::strlen(kRoundsOption));
      if (rounds < 1) return bench::Usage();
    } else if (argument.empty() || argument[0] == '-' || i != argc - 1) {
      return bench::Usage();
    } else {
      binary = argument;
    }
  }
  return bench::Run(binary, rounds);
}
