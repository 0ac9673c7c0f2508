// A dry run does the whole night on the copy-on-write host: it shows what the
// real run shows, leaves every file as it was, and its host ends up holding
// exactly the files the real run leaves on disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/overlay_file_system.h"
#include "msgbase/undo_record.h"
#include "run/program_flow.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/search.h"
#include "tests/support/fault_injection_host.h"

namespace tidemark::testing {
namespace {

RunOptions DryRunOptions() {
  RunOptions options;
  options.dryRun = true;
  return options;
}

constexpr std::string_view kNotWritten = "tidemark: not written to the log (dry run): ";

// DOS path to bytes.
using Files = std::map<std::string, std::string>;

struct Scenario {
  const char* name;
  std::vector<std::string> args;
  std::string control;  // the control file, lines ending in CR LF
};

const Scenario kScenarios[] = {
    {"Pack", {"-B", "-FRUN.CTL"}, "5 MSGS\\ Pack\r\n"},
    {"PackAllOption", {"-A", "-PMSGS\\"}, ""},
    {"PackAllLine", {"-B", "-FRUN.CTL"}, "0 MSGS\\ Pack\r\n"},
    {"Contents", {"-B", "-FRUN.CTL"}, "5 MSGS\\ Contents PHRASES.TXT\r\n"},
    {"Truncate", {"-B", "-FRUN.CTL"}, "5 MSGS\\ Truncate 3\r\n"},
    {"DateDelete", {"-FRUN.CTL"}, "5 MSGS\\ Date_Delete 30\r\n"},
    {"From", {"-B", "-FRUN.CTL"}, "5 MSGS\\ From Bob Poster\r\n"},
    {"UserKill", {"-B", "-FRUN.CTL"}, "5 MSGS\\ UserKill Jim Smith\r\n"},
    {"Both", {"-B", "-FRUN.CTL"}, "5 MSGS\\ Both Ann Reader\r\n"},
    {"Received", {"-B", "-FRUN.CTL"}, "5 MSGS\\ Received\r\n"},
    {"Kill", {"-B", "-FRUN.CTL"}, "5 MSGS\\ Kill Welcome\r\n"},
    {"All", {"-FRUN.CTL"}, "5 MSGS\\ All\r\n"},
    {"Switch", {"-FRUN.CTL"}, "5 MSGS\\ Switch SYSOP\r\n"},
    {"EmptyBoardAndBadLine", {"-FRUN.CTL"}, "9 MSGS\\ Pack\r\n\r\n7 MSGS\\ Kill One\r\n"},
    {"Quiet", {"-Q", "-B", "-FRUN.CTL"}, "5 MSGS\\ Kill FOR SALE\r\n0 MSGS\\ Pack\r\n"},
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

Files World(const Scenario& scenario) {
  Files files;
  files["LUMAPARM.LUM"] = ParamFile("TIDEMARK.LOG", "Night Owl", "Jim Smith");
  files["TIDEMARK.LOG"] = "01-Dec-26 03:30  TIDEMARK: an earlier night\r\n";
  files["RUN.CTL"] = scenario.control;
  files["PHRASES.TXT"] = "bargain\r\n";
  auto board = [&](int number, const BoardImage& image) {
    files[HeaderPath("MSGS\\", number)] = image.headers;
    files[TextPath("MSGS\\", number)] = image.texts;
  };
  board(5, BuildBoard(NightlyBoardFive()));
  board(7, BuildBoard({Message("A", "B", "One", {12, 1, 26}, 1, "one"), Message("C", "D", "Two", {12, 2, 26}, 0, "two")}));
  board(9, BoardImage{});
  std::string users;
  for (int16_t pointer : {0, 2, 5, 6}) users += UserRecord(559, {{5, pointer}, {7, 2}});
  files["MSGS\\LUMAUSER.LOG"] = users;
  return files;
}

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  return line;
}

// The dry run's standard error without the log entries it did not write, and those entries.
struct SplitErrors {
  std::string others;
  std::string notWritten;
};

SplitErrors Split(const std::string& errors) {
  SplitErrors split;
  std::size_t at = 0;
  while (at < errors.size()) {
    std::size_t end = errors.find('\n', at);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(at, end - at);
    if (line.starts_with(kNotWritten)) {
      split.notWritten += line.substr(kNotWritten.size());
    } else {
      split.others += line;
    }
    at = end;
  }
  return split;
}

// Log entries as the dry run shows them: CR LF made a line end, empty lines dropped.
std::string AsShown(const std::string& logTail) {
  std::string shown = std::regex_replace(logTail, std::regex("\r\n"), "\n");
  return std::regex_replace(shown, std::regex("\n\n+"), "\n");
}

// --- In-process, over the fake host ---------------------------------------

void Put(FakeHost& host, const Files& files) {
  for (const auto& [path, bytes] : files) host.SetFile(path, bytes);
}

// Every file the host holds, by DOS path, with its bytes and modification time.
std::map<std::string, std::pair<std::string, int64_t>> Snapshot(FakeHost& host) {
  std::map<std::string, std::pair<std::string, int64_t>> files;
  for (const char* directory : {"", "MSGS\\"}) {
    for (const std::string& name : host.FilesIn(directory)) {
      const std::string path = directory + name;
      FileStat stat;
      EXPECT_EQ(StatOf(host, path, stat), dos::kOk) << path;
      files[path] = {*host.GetFile(path), stat.modified};
    }
  }
  return files;
}

std::vector<std::string> Listed(FileSystem& host, const std::string& pattern) {
  std::vector<std::string> names;
  Search(host, pattern, names);
  std::sort(names.begin(), names.end());
  return names;
}

// An undo record names its files by facts (times, identities) that each host
// gives its own way; any other file is compared as it is.
std::string WithoutFileFacts(const std::string& bytes) {
  std::optional<UndoRecord> record = DecodeUndoRecord(bytes);
  if (!record) return bytes;
  for (FileFacts* facts : {&record->formerHeader, &record->formerText, &record->liveHeader, &record->liveText}) {
    facts->modified = 0;
    facts->identity = 0;
  }
  return record->EncodeTo();
}

// Runs the command line for real on one host and as a dry run over the other,
// which hold the same files, and compares.
void ExpectDryRunLikeRealRun(FakeHost& real, FakeHost& untouched, const std::string& line) {
  const std::string earlierLog = untouched.GetFile("TIDEMARK.LOG").value_or("");
  const auto before = Snapshot(untouched);
  const int realStatus = RunProgram(real, line);
  OverlayFileSystem overlay(untouched);
  EXPECT_EQ(RunProgram(WithFiles(untouched, overlay), line, DryRunOptions()), realStatus);

  EXPECT_EQ(untouched.Console(), real.Console() + "Dry run: nothing was changed.\n");
  EXPECT_EQ(Snapshot(untouched), before);
  EXPECT_EQ(untouched.OpenFileCount(), 0);
  for (const char* directory : {"", "MSGS\\"}) {
    EXPECT_EQ(Listed(overlay, std::string(directory) + "*.*"), real.FilesIn(directory)) << directory;
    for (const std::string& name : real.FilesIn(directory)) {
      const std::string path = directory + name;
      EXPECT_EQ(WithoutFileFacts(ReadThroughHost(overlay, path)), WithoutFileFacts(*real.GetFile(path))) << path;
    }
  }
  const SplitErrors errors = Split(untouched.Errors());
  EXPECT_EQ(errors.others, real.Errors());
  EXPECT_EQ(errors.notWritten, AsShown(real.GetFile("TIDEMARK.LOG").value_or("").substr(earlierLog.size())));
}

class DryRun : public ::testing::TestWithParam<Scenario> {};

TEST_P(DryRun, OnTheFakeHostEndsWhereTheRealRunEndsAndChangesNothing) {
  const Scenario& scenario = GetParam();
  FakeHost real, untouched;
  Put(real, World(scenario));
  Put(untouched, World(scenario));
  ExpectDryRunLikeRealRun(real, untouched, CommandLine(scenario.args));
}

// The next run finishes a batch of packs that a killed run left committed; as
// a dry run it finishes it on the copy-on-write host only.
TEST(DryRunRecovery, FinishesAHalfDoneBatchOnTheCopyOnWriteHostOnly) {
  const Scenario night{"PackAll", {"-A", "-B", "-PMSGS\\"}, ""};
  FakeHost killed;
  Put(killed, World(night));
  FaultInjectingHost faults(killed);
  RunProgram(faults, CommandLine(night.args));
  // Cut inside the user-file pass, its first pointers written.
  const int passWrite = faults.NumberOf(OpKind::kWrite, "MSGS\\LUMAUser.Log");
  ASSERT_GT(passWrite, 0) << "the pass renumbers no pointer";

  FakeHost again;
  Put(again, World(night));
  FaultInjectingHost crashing(again);
  crashing.CrashAtOperation(passWrite + 1);
  RunProgram(crashing, CommandLine(night.args));
  ASSERT_TRUE(again.Crashed());
  FakeHost real = again.CurrentImage();
  FakeHost untouched = again.CurrentImage();
  ASSERT_TRUE(untouched.HasFile("MSGS\\TIDEMARK.JNL")) << "the killed run left no journal";
  ExpectDryRunLikeRealRun(real, untouched, CommandLine(night.args));
  EXPECT_FALSE(real.HasFile("MSGS\\TIDEMARK.JNL"));
  EXPECT_NE(real.Errors(), "");
}

// A board of many messages for the memory figures: texts of 200 bytes, flagged deleted where asked.
BoardImage LargeBoard(int messages, int deleteEvery) {
  std::vector<TestMessage> list;
  for (int i = 1; i <= messages; ++i) {
    const uint8_t flags = deleteEvery > 0 && i % deleteEvery == 0 ? 1 : 0;
    list.push_back(Message("Sender", "All", "Subject " + std::to_string(i), {12, 1, 26}, flags,
                           std::string(200, static_cast<char>('a' + i % 26))));
  }
  return BuildBoard(list);
}

// The program writes a board's files through buffers of 256 KiB: a dry run holds a piece for each buffer
// written out at most (fewer when one continues the last in the spool), and a piece for each real file.
constexpr double kBytesPerPiece = 256 * 1024;

TEST(DryRunMemory, APackHoldsAPieceForEachBufferItWritesWhateverItsMessages) {
  struct Case {
    const char* what;
    int messages;
    int deleteEvery;  // 0: nothing to drop, the rebuilt files equal the old ones
  };
  const Case cases[] = {{"a third deleted", 3000, 3}, {"nothing deleted", 3000, 0}, {"ten times the messages", 30000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost real;
    Put(real, World(Scenario{"", {}, "5 MSGS\\ Pack\r\n"}));
    const BoardImage board = LargeBoard(c.messages, c.deleteEvery);
    PutBoard(real, "MSGS\\", 5, board);
    const double boardBytes = static_cast<double>(board.headers.size() + board.texts.size());
    OverlayFileSystem overlay(real);
    ASSERT_EQ(RunProgram(WithFiles(real, overlay), "-B -FRUN.CTL", DryRunOptions()), 0) << real.Console();
    EXPECT_EQ(GetBoard(real, "MSGS\\", 5).headers, board.headers);
    EXPECT_EQ(ReadThroughHost(overlay, "MSGS\\MB005.BAK"), board.texts);
    // The common world's files and boards, the backups, the new board files and the user file.
    EXPECT_LE(static_cast<double>(overlay.HeldPieces()), 20 + 2 * boardBytes / kBytesPerPiece);
  }
}

TEST(DryRunMemory, APassOverManyBoardsHoldsAPieceForEachBufferItWrites) {
  FakeHost real;
  Put(real, World(Scenario{"", {}, ""}));
  constexpr int kBoardCount = 8;
  constexpr int kMessages = 1000;
  double boardBytes = 0;
  for (int number = 1; number <= kBoardCount; ++number) {
    const BoardImage board = LargeBoard(kMessages, 3);
    PutBoard(real, "MSGS\\", number, board);
    boardBytes += static_cast<double>(board.headers.size() + board.texts.size());
  }
  OverlayFileSystem overlay(real);
  ASSERT_EQ(RunProgram(WithFiles(real, overlay), "-A -B -PMSGS\\", DryRunOptions()), 0) << real.Console();
  // Each board: its backups and its new files, each in a piece or a few.
  EXPECT_LE(static_cast<double>(overlay.HeldPieces()), 20 + 6 * kBoardCount + 2 * boardBytes / kBytesPerPiece);
}

// --- The built program, on disk -------------------------------------------

std::string OnDisk(const std::string& dosPath) { return std::regex_replace(dosPath, std::regex("\\\\"), "/"); }

// Every entry under the directory, by relative path: bytes and modification time in nanoseconds.
std::map<std::string, std::pair<std::string, int64_t>> DiskSnapshot(const TempDir& dir) {
  std::map<std::string, std::pair<std::string, int64_t>> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string relative = std::filesystem::relative(entry.path(), dir.path()).string();
    struct stat info {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0) << relative;
    const int64_t modified = int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    entries[relative] = {entry.is_regular_file() ? dir.Read(relative) : "<directory>", modified};
  }
  return entries;
}

std::string WithoutRunTime(const std::string& out) {
  return std::regex_replace(out, std::regex("Run Time: [0-9]+ mins [0-9]+ secs"), "Run Time: <time>");
}

TEST_P(DryRun, OfTheProgramShowsWhatTheRealRunShowsAndLeavesEveryFileAndTimeAsItWas) {
  const Scenario& scenario = GetParam();
  const Files world = World(scenario);
  TempDir realDir, dryDir;
  for (const auto& [path, bytes] : world) {
    realDir.Write(OnDisk(path), bytes);
    dryDir.Write(OnDisk(path), bytes);
  }
  const auto before = DiskSnapshot(dryDir);

  const RunResult real = RunTidemark(realDir.path(), scenario.args);
  std::vector<std::string> dryArgs = scenario.args;
  dryArgs.insert(dryArgs.begin(), "--dry-run");
  const RunResult dry = RunTidemark(dryDir.path(), dryArgs);

  EXPECT_EQ(dry.exitStatus, real.exitStatus);
  EXPECT_EQ(WithoutRunTime(dry.out), WithoutRunTime(real.out) + "Dry run: nothing was changed.\n");
  EXPECT_EQ(DiskSnapshot(dryDir), before);
  const SplitErrors errors = Split(dry.err);
  EXPECT_EQ(errors.others, real.err);
  const std::string log = realDir.Read("TIDEMARK.LOG").substr(world.at("TIDEMARK.LOG").size());
  // The entries carry the minute they were made in; the two runs may fall either side of one.
  const std::regex stamp("[0-9]{2}-[A-Z][a-z]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}");
  EXPECT_EQ(std::regex_replace(errors.notWritten, stamp, "<stamp>"), std::regex_replace(AsShown(log), stamp, "<stamp>"));
}

// What the dry run writes goes to $TMPDIR and is gone when it ends; where $TMPDIR fills up (here: a
// file-size limit of 1 KiB), the run ends as a real run ends on a full disk, the files as they were.
TEST(DryRunSpool, LeavesNothingInTmpdirAndEndsOnAFullOneAsOnAFullDisk) {
  const Files world = World(kScenarios[0]);
  TempDir workDir, tmpDir;
  for (const auto& [path, bytes] : world) workDir.Write(OnDisk(path), bytes);
  const auto before = DiskSnapshot(workDir);
  const std::vector<std::string> args = {"--dry-run", "-B", "-FRUN.CTL"};
  const Environment env = {{"TMPDIR", tmpDir.path()}};

  const RunResult done = RunTidemark(workDir.path(), args, env);
  EXPECT_EQ(done.exitStatus, 0) << done.out << done.err;
  EXPECT_EQ(tmpDir.List(), std::vector<std::string>{});

  const RunResult full = RunTidemark(workDir.path(), args, env, [] {
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_NE(full.out.find("Fatal Error # 61...aborting...\n"), std::string::npos) << full.out;
  EXPECT_EQ(tmpDir.List(), std::vector<std::string>{});
  EXPECT_EQ(DiskSnapshot(workDir), before);
}

// --- The summary ----------------------------------------------------------

struct SummaryRow {
  int board = 0;
  int64_t numbers[6] = {};  // messages and bytes before and after, saved, lost
  std::string path;
};

// The rows of the table on standard output, and its totals line as a row of board -1.
std::vector<SummaryRow> SummaryRows(const std::string& out) {
  std::vector<SummaryRow> rows;
  const std::size_t table = out.find("Board  Msgs  Left  ");
  EXPECT_NE(table, std::string::npos) << out;
  std::istringstream lines(out.substr(table));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && !line.starts_with("Dry run")) {
    std::istringstream words(line);
    std::string board;
    SummaryRow row;
    words >> board;
    row.board = board == "Total" ? -1 : std::stoi(board);
    for (int64_t& number : row.numbers) words >> number;
    words >> row.path;
    rows.push_back(row);
  }
  return rows;
}

int64_t SizeOf(const std::string& bytes) { return static_cast<int64_t>(bytes.size()); }

TEST(DryRunSummary, ANewKillLineCheckedFirstGivesTheFiguresTheRealRunLeavesOnDisk) {
  // Quiet, as in cron: the table is shown all the same.
  const Scenario night{"NewKillLine", {"-Q", "-B", "-FRUN.CTL"},
                       "9 MSGS\\ Pack\r\n5 MSGS\\ Kill FOR SALE\r\n7 MSGS\\ Truncate 1\r\n0 MSGS\\ Pack\r\n"};
  const Files world = World(night);
  TempDir dir;
  for (const auto& [path, bytes] : world) dir.Write(OnDisk(path), bytes);
  std::vector<std::string> args = night.args;
  args.push_back("--summary");
  std::vector<std::string> dryArgs = args;
  dryArgs.push_back("--dry-run");
  const RunResult dry = RunTidemark(dir.path(), dryArgs);
  const RunResult real = RunTidemark(dir.path(), args);
  ASSERT_EQ(real.exitStatus, 0) << real.err;

  const std::vector<SummaryRow> rows = SummaryRows(real.out);
  EXPECT_TRUE(real.out.starts_with("Board  Msgs  Left  ")) << real.out;
  EXPECT_EQ(WithoutRunTime(dry.out), WithoutRunTime(real.out) + "Dry run: nothing was changed.\n");
  ASSERT_GE(rows.size(), 2u);
  // Per board: the files before its first action and after its last.
  std::map<int, std::pair<SummaryRow, SummaryRow>> boards;
  for (const SummaryRow& row : rows) {
    if (row.board < 0) continue;
    EXPECT_EQ(row.path, "MSGS\\");
    boards.try_emplace(row.board, row, row).first->second.second = row;
  }
  EXPECT_EQ(boards.size(), 3u);
  int64_t totals[4] = {};
  for (const auto& [board, actions] : boards) {
    SCOPED_TRACE("board " + std::to_string(board));
    const std::string headers = world.at(HeaderPath("MSGS\\", board));
    const std::string texts = world.at(TextPath("MSGS\\", board));
    const std::string headersAfter = dir.Read(OnDisk(HeaderPath("MSGS\\", board)));
    const std::string textsAfter = dir.Read(OnDisk(TextPath("MSGS\\", board)));
    const int64_t figures[4] = {SizeOf(headers) / 177, SizeOf(headersAfter) / 177, SizeOf(headers) + SizeOf(texts),
                                SizeOf(headersAfter) + SizeOf(textsAfter)};
    EXPECT_EQ(actions.first.numbers[0], figures[0]);
    EXPECT_EQ(actions.second.numbers[1], figures[1]);
    EXPECT_EQ(actions.first.numbers[2], figures[2]);
    EXPECT_EQ(actions.second.numbers[3], figures[3]);
    for (int i = 0; i < 4; ++i) totals[i] += figures[i];
  }
  const SummaryRow& total = rows.back();
  ASSERT_EQ(total.board, -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(total.numbers[i], totals[i]) << "total column " << i;
}

INSTANTIATE_TEST_SUITE_P(Commands, DryRun, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidemark::testing
