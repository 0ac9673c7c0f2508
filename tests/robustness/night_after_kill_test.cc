// The real program ended or disturbed the ways a night can end it: SIGKILL
// at a system call, a second run started beside it, the board system posting
// during the pack, a reader that goes away, no standard output. Then the next
// night runs as usual. Every board must end as one clean night leaves it,
// with every message that was not meant to be deleted (and every message
// posted meanwhile), and each last-read pointer renumbered at most once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_contents.h"

namespace tidemark::testing {
namespace {

constexpr int kBoards[] = {1, 2, 3};
constexpr std::size_t kUserRecord = 559;

// Board 1 is large enough for its pack to take many writes, and every third
// of its messages has a damaged text position, so that its pack reports on
// the console all along (more than a pipe holds). Every fifth message of
// every board is deleted, so every pack renumbers. A board's first messages
// stand for the backups an earlier night left.
BoardImage Board(int board, int count) {
  std::vector<TestMessage> messages;
  for (int i = 1; i <= count; ++i) {
    messages.push_back(Message("Sender " + std::to_string(i % 40), "All",
                               "Board " + std::to_string(board) + " #" + std::to_string(i), {12, 1, 26},
                               i % 5 == 0 ? 1 : 0, std::string(900 + i % 600, static_cast<char>('a' + i % 26))));
    if (board == 1 && i % 3 == 0) messages.back().textStart = 0;
  }
  return BuildBoard(messages);
}

struct Night {
  std::vector<std::string> args;
  std::string control;  // RUN.CTL, when the night has one
};

const Night kPack{{"-B", "-FRUN.CTL"}, "1 MSGS\\ Pack\r\n2 MSGS\\ Pack\r\n3 MSGS\\ Pack\r\n"};
const Night kTruncate{{"-B", "-FRUN.CTL"}, "1 MSGS\\ Truncate 2000\r\n2 MSGS\\ Truncate 150\r\n3 MSGS\\ Truncate 150\r\n"};
const Night kPackAll{{"-A", "-B", "-PMSGS/"}, ""};
const Night kPackAllKeepingBackups{{"-A", "-PMSGS/"}, ""};

std::string BoardFile(const char* stem, int board) { return "MSGS/" + std::string(stem) + ".00" + std::to_string(board); }
std::string BackupFile(const char* stem, int board) { return "MSGS/" + std::string(stem) + "00" + std::to_string(board) + ".BAK"; }

void SetUpWorld(const TempDir& dir, const Night& night) {
  dir.Write("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG"));
  if (!night.control.empty()) dir.Write("RUN.CTL", night.control);
  for (int board : kBoards) {
    const BoardImage image = Board(board, board == 1 ? 3000 : 200);
    dir.Write(BoardFile("MData", board), image.headers);
    dir.Write(BoardFile("MBase", board), image.texts);
    const BoardImage lastNight = Board(board, 50);
    dir.Write(BackupFile("MD", board), lastNight.headers);
    dir.Write(BackupFile("MB", board), lastNight.texts);
  }
  std::string users;
  for (int16_t pointer : {0, 4, 5, 6, 149, 150, 1999, 2400, 3000}) {
    users += UserRecord(kUserRecord, {{1, pointer}, {2, static_cast<int16_t>(pointer % 201)}, {3, 5}});
  }
  dir.Write("MSGS/LUMAUser.Log", users);
}

struct Snapshot {
  std::map<int, BoardImage> boards;
  std::string users;
};

Snapshot Take(const TempDir& dir) {
  Snapshot snapshot;
  for (int board : kBoards) {
    snapshot.boards[board] = {dir.Read(BoardFile("MData", board)), dir.Read(BoardFile("MBase", board))};
  }
  snapshot.users = dir.Read("MSGS/LUMAUser.Log");
  return snapshot;
}

// What one undisturbed night leaves, learnt once per night.
const Snapshot& CleanOutcome(const Night& night) {
  static std::map<const Night*, Snapshot> outcomes;
  if (!outcomes.count(&night)) {
    TempDir dir;
    SetUpWorld(dir, night);
    const Snapshot before = Take(dir);
    const RunResult run = RunTidemark(dir.path(), night.args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    outcomes[&night] = Take(dir);
    // Else a night that does nothing would pass every case.
    for (int board : kBoards) {
      EXPECT_LT(ContentsOf(outcomes[&night].boards.at(board)).messages.size(),
                ContentsOf(before.boards.at(board)).messages.size())
          << "the clean night deleted nothing on board " << board;
    }
  }
  return outcomes.at(&night);
}

// The writes to files. write(2) carries only the console's and the log's lines
// here, and under a sanitizer its own calls too, which can outnumber the files'
// writes (the pass's pointers go through a mapping, not a call each).
const std::string kWrites = "pwrite64";

Launcher Tracer(const std::string& syscalls, const std::string& output) {
  return {"strace", "-f", "-qq", "-o", output, "-e", "trace=" + syscalls};
}

// The n-th call of one system call in a night.
struct CallPoint {
  std::string syscall;
  int when = 0;
};

// The call that is the given fraction of the way through a clean night,
// counted on the system call of the set that the night makes most often.
CallPoint PointOf(const Night& night, const std::string& syscalls, double fraction) {
  TempDir dir;
  SetUpWorld(dir, night);
  RunTidemark(dir.path(), night.args, {}, nullptr, Tracer(syscalls, dir / "trace.txt"));
  std::map<std::string, int> calls;
  std::istringstream lines(dir.Read("trace.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::size_t name = line.find_first_not_of("0123456789 ");
    std::size_t paren = line.find('(', name);
    if (name != std::string::npos && paren != std::string::npos) ++calls[line.substr(name, paren - name)];
  }
  CallPoint point;
  for (const auto& [name, count] : calls) {
    if (count > point.when) point = {name, count};
  }
  EXPECT_GT(point.when, 0) << "a clean night makes no call of " << syscalls;
  point.when = std::max(1, static_cast<int>(std::lround(fraction * point.when)));
  return point;
}

// A tracer that performs the action (signal=KILL, ...) at the call.
Launcher Injecting(const CallPoint& point, const std::string& output, const std::string& action) {
  Launcher launcher = Tracer(point.syscall, output);
  launcher.push_back("-e");
  launcher.push_back("inject=" + point.syscall + ":" + action + ":when=" + std::to_string(point.when));
  return launcher;
}

// The end of a run's console: enough to see how it ended.
std::string Tail(const RunResult& run) { return run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 400)); }

// Messages the board system posted during the first night, by board.
using Posted = std::map<int, std::vector<MessageIdentity>>;
using FirstNight = std::function<Posted(const TempDir&, const Night&)>;

FirstNight KilledAt(const std::string& syscalls, double fraction) {
  return [=](const TempDir& dir, const Night& night) {
    const CallPoint point = PointOf(night, syscalls, fraction);
    RunResult result = RunTidemark(dir.path(), night.args, {}, nullptr, Injecting(point, "/dev/null", "signal=KILL"));
    EXPECT_TRUE(result.signal == SIGKILL || result.exitStatus == 128 + SIGKILL)
        << "not killed at " << point.syscall << " #" << point.when << ": " << Tail(result) << result.err;
    return Posted{};
  };
}

Posted TwoAtOnce(const TempDir& dir, const Night& night) {
  RunningTidemark first(dir.path(), night.args);
  RunningTidemark second(dir.path(), night.args);
  first.Wait();
  second.Wait();
  return {};
}

Posted ReaderGoneAfterFirstLine(const TempDir& dir, const Night& night) {
  RunTidemark(dir.path(), night.args, {}, nullptr, {"/bin/sh", "-c", "\"$0\" \"$@\" | head -1"});
  return {};
}

Posted StandardOutputClosed(const TempDir& dir, const Night& night) {
  RunTidemark(dir.path(), night.args, {}, [] { close(1); });
  return {};
}

void Append(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
  close(fd);
}

// Posts one message to every board as the board system does: the text at the
// end of the text file, then a header that points at it.
Posted PostToEveryBoard(const TempDir& dir) {
  Posted posted;
  for (int board : kBoards) {
    const TestMessage message = Message("Late Poster", "All", "Posted at night", {12, 2, 26}, 0,
                                        "Posted while the pack ran, board " + std::to_string(board) + ".\r\n");
    const std::string texts = dir / BoardFile("MBase", board);
    const auto start = static_cast<int32_t>(dir.Read(BoardFile("MBase", board)).size() + 1);
    const MsgHeader header = MakeHeader(message, 1, start);
    Append(texts, message.text);
    Append(dir / BoardFile("MData", board),
           std::string_view(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize));
    posted[board] = {*ContentsOf(BuildBoard({message})).messages.begin()};
  }
  return posted;
}

// What the tracer has reported of the stop it injected.
struct StopReport {
  int process = 0;      // the process it stopped, 0 until then
  bool goneOn = false;  // the process has made a call since
};

StopReport ReadStop(const std::string& trace) {
  std::ifstream lines(trace);
  StopReport report;
  for (std::string line; std::getline(lines, line) && !report.goneOn;) {
    report.goneOn = report.process != 0;
    if (line.ends_with("--- stopped by SIGSTOP ---")) report.process = std::stoi(line);
  }
  return report;
}

// The pack is stopped in the middle of board 1's copy, the board system posts
// to every board, and the pack goes on.
Posted PostDuringPack(const TempDir& dir, const Night& night) {
  const std::string trace = dir / "trace.txt";
  RunningTidemark tracer(dir.path(), night.args, {}, nullptr, Injecting(PointOf(night, kWrites, 1.0 / 6), trace, "signal=STOP"));
  int pack = 0;
  while ((pack = ReadStop(trace).process) == 0) usleep(1000);
  Posted posted = PostToEveryBoard(dir);
  // A SIGCONT that comes before the tracer has settled the stop is lost, so
  // it is sent until the pack is seen going on (or gone).
  while (kill(pack, SIGCONT) == 0 && !ReadStop(trace).goneOn) usleep(1000);
  const RunResult night1 = tracer.Wait();
  // Board 1 was being copied: its new files lack the post, so it is left, and the run says so.
  const std::string left =
      "Board #1 [MSGS\\]: changed while it was packed (a message was posted); left as it is, to be packed next time";
  EXPECT_NE(night1.err.find(left + "\n"), std::string::npos) << night1.err;
  EXPECT_NE(dir.Read("TIDEMARK.LOG").find("  TIDEMARK: " + left + "\r\n"), std::string::npos)
      << dir.Read("TIDEMARK.LOG");
  for (const auto& [board, messages] : posted) {
    const BoardContents live = ContentsOf(Take(dir).boards.at(board));
    EXPECT_EQ(live.messages.count(messages.front()), 1u) << "board " << board << " lost the post of the night";
  }
  return posted;
}

struct Case {
  std::string name;
  const Night* night;
  FirstNight first;
  int tries = 1;
  // The disturbance is no reason for the first night to stop: it must pack
  // every board and keep the former files as the backups.
  bool endsNormally = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Every board holds what one clean night leaves, plus what was posted; each
// last-read pointer is as before or renumbered once.
void ExpectAsOneNightLeavesIt(const Snapshot& now, const Snapshot& before, const Snapshot& clean,
                              const Posted& posted, const std::string& where) {
  for (int board : kBoards) {
    BoardContents expected = ContentsOf(clean.boards.at(board));
    if (posted.count(board)) expected.messages.insert(posted.at(board).begin(), posted.at(board).end());
    const BoardContents contents = ContentsOf(now.boards.at(board));
    EXPECT_EQ(contents.fault, "") << "board " << board << ", " << where;
    EXPECT_EQ(contents.messages.size(), expected.messages.size()) << "board " << board << ", " << where;
    EXPECT_TRUE(contents.messages == expected.messages)
        << "board " << board << " is not as one night leaves it, " << where;
    EXPECT_EQ(LastReadFault(before.users, clean.users, now.users, kUserRecord, board), "")
        << "board " << board << ", " << where;
  }
}

class NightAfterKill : public ::testing::TestWithParam<Case> {};

TEST_P(NightAfterKill, LosesNoMessage) {
  const Case& c = GetParam();
  const Night& night = *c.night;
  const Snapshot& clean = CleanOutcome(night);
  for (int attempt = 1; attempt <= c.tries && !HasFailure(); ++attempt) {
    TempDir dir;
    SetUpWorld(dir, night);
    const Snapshot before = Take(dir);
    const Posted posted = c.first(dir, night);
    const std::string where = c.name + ", try " + std::to_string(attempt);
    if (c.endsNormally) {
      ExpectAsOneNightLeavesIt(Take(dir), before, clean, posted, where + ", first night");
      for (int board : kBoards) {
        EXPECT_TRUE(dir.Read(BackupFile("MD", board)) == before.boards.at(board).headers)
            << "board " << board << ": the header backup is not the former header file, " << where;
        EXPECT_TRUE(dir.Read(BackupFile("MB", board)) == before.boards.at(board).texts)
            << "board " << board << ": the text backup is not the former text file, " << where;
      }
    }
    RunResult next = RunTidemark(dir.path(), night.args);
    EXPECT_EQ(next.exitStatus, 0) << Tail(next) << next.err;
    ExpectAsOneNightLeavesIt(Take(dir), before, clean, posted, where + ", next night:\n" + Tail(next));
    for (const std::string& name : dir.List("MSGS")) {
      EXPECT_TRUE(std::regex_match(name, std::regex("MData\\.00[1-3]|MBase\\.00[1-3]|M[DBU]00[1-3]\\.BAK|LUMAUser\\.Log")))
          << name << " left in the board directory, " << where;
    }
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::pair<const char*, std::string> killPoints[] = {
      {"Write", kWrites}, {"Rename", "rename,renameat,renameat2"}, {"Unlink", "unlink,unlinkat"},
      {"Fsync", "fsync,fdatasync"}};
  for (const auto& [name, syscalls] : killPoints) {
    for (const auto& [where, fraction] : {std::pair{"First", 0.0}, {"Middle", 0.5}, {"Last", 1.0}}) {
      cases.push_back({std::string("PackKilledAt") + where + name, &kPack, KilledAt(syscalls, fraction)});
    }
    cases.push_back({std::string("PackAllKilledAtMiddle") + name, &kPackAll, KilledAt(syscalls, 0.5)});
  }
  cases.push_back({"TwoPacksAtOnce", &kPack, TwoAtOnce, 20});
  cases.push_back({"TwoTruncatesAtOnce", &kTruncate, TwoAtOnce, 20});
  cases.push_back({"TwoPackAllsAtOnce", &kPackAll, TwoAtOnce, 20});
  cases.push_back({"PostDuringPack", &kPack, PostDuringPack});
  cases.push_back({"ReaderGoneAfterFirstLine", &kPack, ReaderGoneAfterFirstLine, 1, true});
  cases.push_back({"StandardOutputClosed", &kPackAllKeepingBackups, StandardOutputClosed, 1, true});
  return cases;
}

// How many calls of one system call a clean night makes.
int CallsOf(const Night& night, const std::string& syscall) { return PointOf(night, syscall, 1.0).when; }

// The next night after the first: everything as one night leaves it, the posts included, and
// no file of the program's own left (a file the board system made and that was set aside may stay).
void ExpectNextNightLeavesIt(const TempDir& dir, const Night& night, const Snapshot& before, const Posted& posted,
                             const std::string& where) {
  RunResult next = RunTidemark(dir.path(), night.args);
  // A board the board system changed before any of its files was swapped in is
  // left for the night after, and the run says so with status 3.
  const bool leftChanged = next.err.find("; left as it is, to be packed next time") != std::string::npos;
  EXPECT_EQ(next.exitStatus, leftChanged ? 3 : 0) << Tail(next) << next.err;
  ExpectAsOneNightLeavesIt(Take(dir), before, CleanOutcome(night), posted, where + ", next night:\n" + Tail(next));
  for (const std::string& name : dir.List("MSGS")) {
    EXPECT_TRUE(std::regex_match(name, std::regex("MData\\.00[1-3]|MBase\\.00[1-3]|M[DB]00[1-3]\\.(BAK|PST)|LUMAUser\\.Log")))
        << name << " left in the board directory, " << where;
  }
}

// Killed at each link and rename of the swaps, then the board system posts to
// every board before the next night: no post and no former message is lost.
TEST(NightAfterKillInTheSwap, PostsBeforeTheNextNightAreKept) {
  for (const std::string syscall : {"link", "rename"}) {
    const int calls = CallsOf(kPack, syscall);
    EXPECT_GT(calls, 0);
    for (int when = 1; when <= calls && !::testing::Test::HasFailure(); ++when) {
      TempDir dir;
      SetUpWorld(dir, kPack);
      const Snapshot before = Take(dir);
      const RunResult killed =
          RunTidemark(dir.path(), kPack.args, {}, nullptr, Injecting({syscall, when}, "/dev/null", "signal=KILL"));
      EXPECT_TRUE(killed.signal == SIGKILL || killed.exitStatus == 128 + SIGKILL) << syscall << " #" << when;
      const Posted posted = PostToEveryBoard(dir);
      ExpectNextNightLeavesIt(dir, kPack, before, posted, "killed at " + syscall + " #" + std::to_string(when));
    }
  }
}

// The pack is held (SIGSTOP) at each link and rename of board 1's swap while
// the board system posts to every board; the post must be on the live board
// when the night ends, not in a backup only.
TEST(NightAfterKillInTheSwap, PostWhileTheSwapIsHeldIsCarriedIn) {
  for (const auto& [syscall, when] : {std::pair{"link", 1}, {"link", 2}, {"rename", 1}, {"rename", 2}}) {
    const std::string where = std::string("held at ") + syscall + " #" + std::to_string(when);
    TempDir dir;
    SetUpWorld(dir, kPack);
    const Snapshot before = Take(dir);
    const std::string trace = dir / "trace.txt";
    RunningTidemark tracer(dir.path(), kPack.args, {}, nullptr, Injecting({syscall, when}, trace, "signal=STOP"));
    int pack = 0;
    while ((pack = ReadStop(trace).process) == 0) usleep(1000);
    const Posted posted = PostToEveryBoard(dir);
    while (kill(pack, SIGCONT) == 0 && !ReadStop(trace).goneOn) usleep(1000);
    const RunResult first = tracer.Wait();
    EXPECT_EQ(first.exitStatus, 0) << where << Tail(first) << first.err;
    for (const auto& [board, messages] : posted) {
      EXPECT_EQ(ContentsOf(Take(dir).boards.at(board)).messages.count(messages.front()), 1u)
          << "board " << board << " lost the post, " << where;
    }
    ExpectNextNightLeavesIt(dir, kPack, before, posted, where);
  }
}

INSTANTIATE_TEST_SUITE_P(Disturbances, NightAfterKill, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tidemark::testing
