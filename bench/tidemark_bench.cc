// tidemark_bench [tidemark-binary [rounds]]
//
// Holds tidemark's pack, pack-all pass and last-read adjustment against
// copying the same bytes, on generated inputs in a temporary directory, and
// prints one table whose last line gives the three ratios.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "bench_files.h"

namespace bench {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kPeakTargetMiB = 8;

std::string TemporaryRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tidemark-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
  return pattern;
}

uint64_t BoardBytes(const BoardOnDisk& board) { return board.facts.headerBytes + board.facts.textBytes; }

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string Seconds(const std::vector<double>& seconds) {
  if (seconds.empty()) return "-";
  Summary s = Summarize(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%.4f [%.4f..%.4f]", s.median, s.min, s.max);
  return text;
}

double Median(const std::vector<double>& seconds) { return Summarize(seconds).median; }

std::string Ratio(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  return text;
}

std::string PeakMiB(long kib) {
  if (kib == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(kib) * 1024.0 / kMiB);
  return text;
}

struct Row {
  std::string name;
  std::string input;
  std::string tidemark;
  std::string copy;
  std::string ratio;
  std::string target;
  std::string peak;
};

void PrintRow(const Row& row) {
  std::printf("%-27s %-31s %-24s %-24s %-6s %-13s %s\n", row.name.c_str(), row.input.c_str(), row.tidemark.c_str(),
              row.copy.c_str(), row.ratio.c_str(), row.target.c_str(), row.peak.c_str());
}

std::string Target(double ratio, double limit) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %.2fx", ratio <= limit ? "met <=" : "MISSED", limit);
  return text;
}

// Per round: the run with the user file less the run of the board alone.
std::vector<double> Differences(const std::vector<double>& with, const std::vector<double>& without) {
  std::vector<double> net;
  for (std::size_t i = 0; i < with.size(); ++i) net.push_back(with[i] - without[i]);
  return net;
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
  const Bench bench(binary, layout);

  std::fprintf(stderr, "tidemark_bench: (a) pack of one board, %d rounds ...\n", rounds);
  const std::vector<Measured> a = Measure(
      {bench.PackBoard(kBigInput, inputs.big, &inputs.bigUsers),
       bench.Copy(kBigInput, {"MData." + Suffix(inputs.big.board), "MBase." + Suffix(inputs.big.board)}, true),
       bench.PackBoard(kTenthInput, inputs.tenth, &inputs.tenthUsers)},
      rounds);
  std::fprintf(stderr, "tidemark_bench: (b) pack-all pass ...\n");
  std::vector<std::string> boardFiles;
  uint64_t boardFileBytes = 0;
  for (const BoardOnDisk& board : inputs.many) {
    boardFiles.push_back("MData." + Suffix(board.board));
    boardFiles.push_back("MBase." + Suffix(board.board));
    boardFileBytes += BoardBytes(board);
  }
  const std::vector<Measured> b = Measure(
      {bench.PackAll(kManyInput, inputs.many), bench.Copy(kManyInput, {}, true), bench.Copy(kManyInput, boardFiles, true)},
      rounds);
  std::fprintf(stderr, "tidemark_bench: (c) last-read adjustment ...\n");
  const std::vector<Measured> c = Measure(
      {bench.PackBoard(kFernInput, inputs.fern, &inputs.fernUsers),
       bench.PackBoard(kFernBoardOnlyInput, inputs.fern, nullptr),
       bench.Copy(kFernInput, {inputs.fernUsers.fileName}, false)},
      rounds);
  const long floorKiB = bench.SpawnFloorKiB();
  uint64_t manyDirectoryBytes = 0;
  for (const std::string& name : RegularFilesIn(layout.master + "/" + kManyInput)) {
    manyDirectoryBytes += FileSize(layout.master + "/" + kManyInput + "/" + name);
  }
  const uint64_t fernUserBytes = FileSize(layout.master + "/" + kFernInput + "/" + inputs.fernUsers.fileName);
  const std::string fileSystem = FileSystemType(layout.root);
  RemoveTree(layout.root);

  const double packRatio = Median(a[0].seconds) / Median(a[1].seconds);
  const double packAllRatio = Median(b[0].seconds) / Median(b[1].seconds);
  const double boardsOnlyRatio = Median(b[0].seconds) / Median(b[2].seconds);
  const std::vector<double> net = Differences(c[0].seconds, c[1].seconds);
  const double lastReadRatio = Median(net) / Median(c[2].seconds);
  long worstPeak = 0;
  for (const auto* set : {&a, &b, &c}) {
    for (const Measured& m : *set) worstPeak = std::max(worstPeak, m.peakKiB);
  }

  std::printf("tidemark benchmark: %s\n", binary.c_str());
  std::printf("inputs generated in a temporary directory on %s; %d rounds, medians with [min..max] in seconds.\n",
              fileSystem.c_str(), rounds);
  std::printf("Every run gets a fresh copy of its inputs (not timed), then a syncfs, so it starts with the page\n"
              "cache warm and nothing dirty; tidemark and copy runs of a case alternate round by round.\n\n");
  PrintRow({"case", "input", "tidemark s", "copy s", "ratio", "target", "peak MiB"});
  PrintRow({"(a) pack board 12", "26000 msgs, " + Megabytes(BoardBytes(inputs.big)), Seconds(a[0].seconds),
            Seconds(a[1].seconds), Ratio(packRatio), Target(packRatio, 1.3), PeakMiB(a[0].peakKiB)});
  PrintRow({"(a)/10 pack board 12", "2600 msgs, " + Megabytes(BoardBytes(inputs.tenth)), Seconds(a[2].seconds), "-",
            "-", "-", PeakMiB(a[2].peakKiB)});
  PrintRow({"(b) pack-all -A", "639 boards+backups, " + Megabytes(manyDirectoryBytes), Seconds(b[0].seconds),
            Seconds(b[1].seconds), Ratio(packAllRatio), Target(packAllRatio, 1.5), PeakMiB(b[0].peakKiB)});
  PrintRow({"    vs board files only", "1278 files, " + Megabytes(boardFileBytes), "(same)", Seconds(b[2].seconds),
            Ratio(boardsOnlyRatio), "(info)", ""});
  PrintRow({"(c) pack board 400 + users", "100 msgs + FernUser.Log", Seconds(c[0].seconds), "-", "-", "-",
            PeakMiB(c[0].peakKiB)});
  PrintRow({"    board 400 alone", "100 msgs, no user file", Seconds(c[1].seconds), "-", "-", "-",
            PeakMiB(c[1].peakKiB)});
  PrintRow({"    last-read net", "50000 users, " + Megabytes(fernUserBytes), Seconds(net), Seconds(c[2].seconds),
            Ratio(lastReadRatio), Target(lastReadRatio, 1.3), ""});
  PrintRow({"spawn floor (/bin/true)", "", "", "", "", "", PeakMiB(floorKiB)});
  std::printf("\n");
  std::printf("peak memory: ru_maxrss of the tidemark child (wait4), highest over the rounds; target <= %.0f MiB per case: %s\n",
              kPeakTargetMiB, static_cast<double>(worstPeak) * 1024.0 / kMiB <= kPeakTargetMiB ? "met" : "MISSED");
  std::printf("(a)  tidemark reads the board once, writes the survivors, fsyncs both new files and the directory,\n"
              "     and adjusts LUMAUser.Log (5000 users, not fsynced); the copy reads and writes MData.012 and\n"
              "     MBase.012 and fsyncs both and the directory.\n");
  std::printf("(b)  the copy takes every file of the directory (boards and backups), fsyncs each and the directory\n"
              "     once; tidemark fsyncs the two new files and the directory of every board. The second row copies\n"
              "     the board files only, for scale.\n");
  std::printf("(c)  tidemark rewrites FernUser.Log in place and does not fsync it, so the copy of it is not fsynced\n"
              "     either; the board's own pack (with its fsyncs) is taken out by subtracting, round by round, a run\n"
              "     on the same board without a user file.\n");
  std::printf("ratios: pack %s  pack-all %s  last-read %s\n", Ratio(packRatio).c_str(), Ratio(packAllRatio).c_str(),
              Ratio(lastReadRatio).c_str());
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : TIDEMARK_BINARY;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (argc > 3 || rounds < 1) {
    std::fprintf(stderr, "usage: tidemark_bench [tidemark-binary [rounds]]\n");
    return 2;
  }
  return bench::Run(binary, rounds);
}
