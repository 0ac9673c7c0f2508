// --check on the real program: a table of damaged and odd directories and
// control lines, each with what the check reports and its exit status, and
// a snapshot of the tree before and after showing that it changed nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/pack_journal.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

namespace fs = std::filesystem;

// Every entry of the tree: its kind, bytes (or link target), modification and change times.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  // Paths relative to the root are the keys, so comparing two snapshots shows an entry that was
  // added, removed or changed. The iterator does not yield the root directory itself. Access times
  // stay out, since merely reading a file may move them.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    struct stat info;
    const std::string path = entry.path().string();
    // lstat describes a link itself, so a link replaced by a copy of its target shows up as a
    // changed mode. The change time is kept because a rewrite with the same bytes moves it even
    // where the modification time is set back. Directories are entries too: a file made and
    // removed again inside MSGS leaves no entry of its own, but it moves the times of MSGS.
    if (::lstat(path.c_str(), &info) != 0) continue;
    std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) + "." +
                        std::to_string(info.st_ctim.tv_nsec) + " ";
    if (S_ISLNK(info.st_mode)) facts += fs::read_symlink(entry.path()).string();
    // Only regular files give their bytes. A link gives the path it holds, so a dangling link can
    // be recorded as well.
    if (S_ISREG(info.st_mode)) facts += dir.Read(fs::relative(entry.path(), dir.path()).string());
    entries[fs::relative(entry.path(), dir.path()).string()] = facts;
  }
  return entries;
}

// The texts are 11, 12, 13 and 14 bytes long, 50 in all. As the lengths differ, a byte count in a
// finding tells which message it comes from. The expected strings and the figures of the board
// table rest on these lengths and on message 2 being the deleted one.
std::vector<TestMessage> FourMessages() {
  std::vector<TestMessage> messages;
  for (int i = 1; i <= 4; ++i) {
    messages.push_back(Message("From " + std::to_string(i), "All", "Subject " + std::to_string(i), {12, 1, 26},
                               i == 2 ? FlagDeleted : 0, std::string(static_cast<std::size_t>(10 + i), 'a')));
  }
  return messages;
}

// The padding yields three digits for boards 1 to 99 only: 7 becomes 007 and 42 becomes 042, but
// 639 would become 0639. A case with a three-digit board has to write its files itself.
void WriteBoard(const TempDir& dir, int board, const BoardImage& image) {
  const std::string suffix = (board < 10 ? "00" : "0") + std::to_string(board);
  dir.Write("MSGS/MData." + suffix, image.headers);
  dir.Write("MSGS/MBase." + suffix, image.texts);
}

// Board 1: four messages, the second deleted; board 2: two messages; a user
// file whose pointers all lie within the boards.
void HealthyBase(const TempDir& dir) {
  // This tree must give no finding, or every expected list below would need one more line. The
  // pointers 4 on board 1 and 2 on board 2 stand exactly on the last message, so the base also
  // shows that a pointer equal to the message count is not beyond the board.
  dir.Write("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG"));
  WriteBoard(dir, 1, BuildBoard(FourMessages()));
  WriteBoard(dir, 2, BuildBoard({Message("A", "B", "One", {12, 1, 26}, 0, "one"),
                                 Message("C", "D", "Two", {12, 2, 26}, 0, "two")}));
  dir.Write("MSGS/LUMAUser.Log", UserRecord(559, {{1, 3}, {2, 2}}) + UserRecord(559, {{1, 4}}));
}

// The damage is done to the messages before the image is built, while the extra bytes are appended
// to the finished headers, behind the last whole record. Both files of board 1 are replaced. The
// damage is a plain function pointer, so a lambda passed here cannot capture and must hold its
// values as constants.
void WithDamagedBoard(const TempDir& dir, void (*damage)(std::vector<TestMessage>&), std::string extra = "") {
  std::vector<TestMessage> messages = FourMessages();
  damage(messages);
  BoardImage image = BuildBoard(messages);
  image.headers += extra;
  WriteBoard(dir, 1, image);
}

// One row of the table. The set-up is a plain function pointer, so its lambda cannot capture. For
// exit status 2 the error text is only the start of what is expected; for the other statuses it is
// the whole of standard error.
struct CheckCase {
  const char* name;
  void (*setUp)(const TempDir& dir);  // after the healthy base
  std::vector<std::string> args;
  int exitStatus;
  std::string err;  // every finding, as standard error has it
};

// Both argument lists must stay above the table: it copies them while it is initialized, and
// objects in one source file are initialized in the order of their definitions.
const std::vector<std::string> kPackAll = {"-A", "-PMSGS", "--check"};
const std::vector<std::string> kControlFile = {"-FCHECK.CTL", "--check"};

// Exit status 0 goes with no finding and 3 with at least one; 1 stands for a missing control file
// and 2 for a missing parameter file. Findings are listed in the order the program prints them,
// because the test compares the text as a whole.
const CheckCase kCases[] = {
    {"Healthy", [](const TempDir&) {}, kPackAll, 0, ""},
    {"DamagedSaved",
     [](const TempDir& dir) { WithDamagedBoard(dir, [](std::vector<TestMessage>& m) { m[2].textStart = 9000; }); },
     kPackAll, 3,
     "tidemark: Board #1 [MSGS\\]: messages 3 point outside the text file; a pack places them between their "
     "neighbours' texts\n"},
    {"DamagedDropped",
     [](const TempDir& dir) {
       // The two damages end differently: message 1, with a negative length, is still placed,
       // while message 4, which claims 500 bytes of a 50-byte text file, is dropped. Only the
       // dropped message leaves stray bytes, the 14 of its own text; the 11 bytes of message 1 are
       // not reported.
       WithDamagedBoard(dir, [](std::vector<TestMessage>& m) {
         m[0].textLength = -5;
         m[3].textLength = 500;
       });
     },
     kPackAll, 3,
     "tidemark: Board #1 [MSGS\\]: messages 1 point outside the text file; a pack places them between their "
     "neighbours' texts\n"
     "tidemark: Board #1 [MSGS\\]: messages 4 point outside the text file; a pack drops them as damaged beyond "
     "recall\n"
     // The dropped message's text, which its header no longer reaches.
     "tidemark: Board #1 [MSGS\\]: 14 text bytes no header points into\n"},
    {"PartialRecord",
     [](const TempDir& dir) { WithDamagedBoard(dir, [](std::vector<TestMessage>&) {}, std::string(60, 'p')); },
     kPackAll, 3, "tidemark: Board #1 [MSGS\\]: the header file ends in a partial record (60 bytes)\n"},
    {"StrayTextBytes",
     [](const TempDir& dir) { dir.Write("MSGS/MBase.002", "onetwo-----"); }, kPackAll, 3,
     "tidemark: Board #2 [MSGS\\]: 5 text bytes no header points into\n"},
    {"PointersBeyondTheBoard",
     [](const TempDir& dir) {
       // Board 1 holds 4 messages, so 9 and 5 both lie beyond it and two users are counted. Board
       // 2 holds 2, so the single pointer 3 gives one user. The values 5 and 3 are the first ones
       // past each limit.
       dir.Write("MSGS/LUMAUser.Log", UserRecord(559, {{1, 9}, {2, 3}}) + UserRecord(559, {{1, 5}}));
     },
     kPackAll, 3,
     "tidemark: MSGS\\LUMAUser.Log: last-read pointers of 2 user(s) on board #1 lie beyond its 4 messages\n"
     "tidemark: MSGS\\LUMAUser.Log: last-read pointers of 1 user(s) on board #2 lie beyond its 2 messages\n"},
    // The text file's size is looked up by the board's three digits.
    {"HighestBoard",
     [](const TempDir& dir) {
       // The names are written out because WriteBoard pads for at most two digits. The deleted
       // message in this board is no finding, so the exit status stays 0.
       const BoardImage image = BuildBoard(FourMessages());
       dir.Write("MSGS/MData.639", image.headers);
       dir.Write("MSGS/MBase.639", image.texts);
     },
     kPackAll, 0, ""},
    // Names are found in any letter case, as the board system's DOS gave them.
    {"UserFileInAnotherCase",
     [](const TempDir& dir) {
       // The file from the healthy base has to go first, or the directory would hold two names
       // that differ only in case. The finding still names the file in its usual spelling, not as
       // the directory has it.
       fs::remove(dir / "MSGS/LUMAUser.Log");
       dir.Write("MSGS/lumauser.log", UserRecord(559, {{1, 9}}));
     },
     kPackAll, 3,
     "tidemark: MSGS\\LUMAUser.Log: last-read pointers of 1 user(s) on board #1 lie beyond its 4 messages\n"},
    {"JournalInAnotherCase", [](const TempDir& dir) { dir.Write("MSGS/tidemark.jnl", "TIDEMARK"); }, kPackAll, 3,
     "tidemark: MSGS\\TIDEMARK.JNL: a journal cut short; the next run removes it, the boards being as they were\n"},
    {"HeaderWithoutText", [](const TempDir& dir) { fs::remove(dir / "MSGS/MBase.002"); }, kPackAll, 3,
     "tidemark: Board #2 [MSGS\\]: it has no text file; a pack leaves the board as it is\n"},
    {"TextWithoutHeader", [](const TempDir& dir) { dir.Write("MSGS/MBase.007", "lost"); }, kPackAll, 3,
     "tidemark: Board #7 [MSGS\\]: a text file without its header file; the program does not see the board\n"},
    {"NameBeyondEightThree", [](const TempDir& dir) { dir.Write("MSGS/MData.0003", "x"); }, kPackAll, 3,
     "tidemark: MSGS\\MData.0003: the name does not fit 8.3; the program does not see the file\n"},
    {"CaseTwins", [](const TempDir& dir) { dir.Write("MSGS/mdata.002", dir.Read("MSGS/MData.002")); }, kPackAll, 3,
     "tidemark: MSGS\\MData.002: another name here differs only in letter case; a pack leaves such a board as it "
     "is\n"
     "tidemark: MSGS\\mdata.002: another name here differs only in letter case; a pack leaves such a board as it "
     "is\n"},
    {"LinkedBoardFile",
     [](const TempDir& dir) {
       // The text is copied before its file is removed, and the link target is relative to MSGS,
       // where the link lies. The bytes reached through the link are the old ones, so the link
       // itself is the only thing to report.
       dir.Write("ELSEWHERE/MBase.002", dir.Read("MSGS/MBase.002"));
       fs::remove(dir / "MSGS/MBase.002");
       fs::create_symlink("../ELSEWHERE/MBase.002", dir / "MSGS/MBase.002");
     },
     kPackAll, 3,
     "tidemark: MSGS\\MBase.002: a symbolic link; a pack leaves a board or user file behind a link as it is\n"},
    {"CommittedJournal",
     [](const TempDir& dir) {
       // The journal is encoded whole, unlike the eight bytes of the cut-short cases, so it counts
       // as committed. LASTREAD.JNL beside it makes the finding also announce the renumbering of
       // the user file.
       PackJournal journal;
       journal.boards.push_back(JournalEntry{1, {}, {}, {}, {}, Renumbering(4)});
       journal.userFile = "MSGS\\LUMAUser.Log";
       dir.Write("MSGS/TIDEMARK.JNL", EncodeJournal(journal));
       dir.Write("MSGS/MDNEW.001", "");  // the batch's own: finished, not removed
       dir.Write("MSGS/MBNEW.001", "");
       dir.Write("MSGS/LASTREAD.JNL", "");  // the pass's crash record, made with the journal
     },
     kPackAll, 3,
     "tidemark: MSGS\\TIDEMARK.JNL: an earlier run committed a pack and did not finish it; the next run finishes it "
     "for board(s) 1 and renumbers the last-read pointers of MSGS\\LUMAUser.Log\n"},
    {"CommittedJournalPassDone",
     [](const TempDir& dir) {
       // The journal is the same as in the case before and still names the user file. Only
       // LASTREAD.JNL is absent, and the finding then speaks of the boards alone.
       PackJournal journal;
       journal.boards.push_back(JournalEntry{1, {}, {}, {}, {}, Renumbering(4)});
       journal.userFile = "MSGS\\LUMAUser.Log";
       dir.Write("MSGS/TIDEMARK.JNL", EncodeJournal(journal));  // its crash record gone: the pass is done
       dir.Write("MSGS/MDNEW.001", "");
       dir.Write("MSGS/MBNEW.001", "");
     },
     kPackAll, 3,
     "tidemark: MSGS\\TIDEMARK.JNL: an earlier run committed a pack and did not finish it; the next run finishes it "
     "for board(s) 1\n"},
    {"JournalCutShort", [](const TempDir& dir) { dir.Write("MSGS/TIDEMARK.JNL", "TIDEMARK"); }, kPackAll, 3,
     "tidemark: MSGS\\TIDEMARK.JNL: a journal cut short; the next run removes it, the boards being as they were\n"},
    {"NewFilesWithoutJournal", [](const TempDir& dir) { dir.Write("MSGS/MDNEW.002", "half"); }, kPackAll, 3,
     "tidemark: Board #2 [MSGS\\]: new files of a pack an earlier run did not finish; the next run removes them, the "
     "board being as it was\n"},
    {"LastReadRecordLeft", [](const TempDir& dir) { dir.Write("MSGS/LASTREAD.JNL", "record"); }, kPackAll, 3,
     "tidemark: MSGS\\LASTREAD.JNL: the record of a last-read renumbering whose batch is not to be finished; the "
     "next run removes it\n"},
    {"MissingPackAllDirectory", [](const TempDir&) {}, {"-A", "-PNOWHERE", "--check"}, 3,
     "tidemark: NOWHERE\\: cannot find board directory: path not found (76)\n"},
    {"ControlLinesHealthy",
     [](const TempDir& dir) { dir.Write("CHECK.CTL", "; nightly\r\n1 MSGS\\ Kill Subject 3\r\n0 MSGS\\ Pack 639\r\n"); },
     kControlFile, 0, ""},
    {"ControlLinesWithFaults",
     [](const TempDir& dir) {
       dir.Write("CHECK.CTL",
                 "1 MSGS\\ Pack\r\nabc MSGS\\ Pack\r\n1 NOWHERE\\ Pack\r\n1 D:\\MSGS\\ Pack\r\n9 MSGS\\ Kill x\r\n"
                 "1 MSGS\\ Contents NOPHRASE.TXT\r\n");
     },
     kControlFile, 3,
     "tidemark: CHECK.CTL line 2: syntax error (the board word 'abc' is not a board number), the line is skipped: "
     "abc MSGS\\ Pack\n"
     "tidemark: CHECK.CTL line 3: cannot find board directory NOWHERE\\: path not found (76)\n"
     "tidemark: CHECK.CTL line 4: drive D: is not mapped: set TIDEMARK_DRIVE_D to the directory that stands for D:\n"
     "tidemark: CHECK.CTL line 5: no board #9 in MSGS\\\n"
     "tidemark: CHECK.CTL line 6: cannot find phrase file NOPHRASE.TXT: file not found (53)\n"},
    {"MissingControlFile", [](const TempDir&) {}, {"-FNONE.CTL", "--check"}, 1,
     "tidemark: cannot find control file NONE.CTL: file not found (53)\n"},
    // Standard error then names the working directory: only its start is compared.
    {"NoParameterFile", [](const TempDir& dir) { fs::remove(dir / "LUMAPARM.LUM"); }, kPackAll, 2,
     "tidemark: cannot find LUMAPARM.LUM in the working directory "},
};

class CheckBinaryTest : public ::testing::TestWithParam<CheckCase> {};

// Each row starts from a fresh healthy tree, changes it, and runs the check once. Standard error,
// the report on standard output, the exit status and the tree are then held against the row.
TEST_P(CheckBinaryTest, ReportsWhatItFindsAndChangesNothing) {
  const CheckCase& c = GetParam();
  TempDir dir;
  HealthyBase(dir);
  c.setUp(dir);
  // Taken after the set-up and directly before the run, so that a difference can only come from
  // what happens during the run. Nothing may be written to the directory between the two
  // snapshots.
  const auto before = Snapshot(dir);
  const RunResult result = RunTidemark(dir.path(), c.args, {{"TIDEMARK_DRIVE_D", ""}});
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(Snapshot(dir), before);
  if (c.exitStatus == 2) {  // no run: nothing to report
    EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    return;
  }
  EXPECT_EQ(result.err, c.err);
  // Each finding stands in the report too, after its count.
  std::string findings;
  // Cuts the prefix of 10 characters from each finding and keeps its line end. For "tidemark: X"
  // and a newline, the prefix is found at 0 and the line end at 11, so 2 characters are taken from
  // position 10. The search goes on from the line end, which every expected finding must therefore
  // have.
  for (std::size_t at = 0; (at = c.err.find("tidemark: ", at)) != std::string::npos;) {
    const std::size_t end = c.err.find('\n', at);
    findings += c.err.substr(at + 10, end + 1 - at - 10);
    at = end;
  }
  // Without its control file the run prints no report, not even a count of findings.
  if (c.exitStatus == 1) {
    EXPECT_EQ(result.out, "");
    return;
  }
  // Each finding is one line, so the line ends give the count: the faulty control file gives 5. A
  // healthy tree must end its report with a count of 0 and nothing after it.
  const std::string count = "Findings: " + std::to_string(std::count(c.err.begin(), c.err.end(), '\n')) + "\n";
  EXPECT_TRUE(result.out.ends_with(count + findings)) << result.out;
}

// The row's name becomes part of the test's name, so it must be unique in the table and consist of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Directories, CheckBinaryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckReportTest, TheBoardTableGivesEachBoardsFigures) {
  TempDir dir;
  HealthyBase(dir);
  // Message 1 gives the Received column its 1, and message 3 gives the Saved column its 1. Message
  // 3 is placed again, so its text does not count as stray.
  WithDamagedBoard(dir, [](std::vector<TestMessage>& m) {
    m[0].flags = FlagReceived;
    m[2].textStart = 9000;
  });
  // The control line is only listed in the second table. It names an existing board and adds no
  // finding, so the count stays at 1. The Host column is as wide as the directory's path plus 6
  // for "/MSGS/"; with a gap of 2 and less the 4 letters of the heading, that leaves the path's
  // length plus 4 spaces.
  dir.Write("CHECK.CTL", "1 MSGS\\ Kill Subject 3\r\n");
  const RunResult result = RunTidemark(dir.path(), {"-A", "-PMSGS", "-FCHECK.CTL", "--check"});
  // Board 1: 4 records of 177 bytes, texts of 11 to 14 bytes; the pack drops
  // message 2 (177 + 12 bytes) and places message 3 again.
  EXPECT_EQ(result.out,
            "Board  Path   Msgs  Deleted  Received  Header  Text  Reclaim  Saved  Dropped  Stray  Beyond\n"
            "    1  MSGS\\     4        1         1     708    50      189      1        0      0       0\n"
            "    2  MSGS\\     2        0         0     354     6        0      0        0      0       0\n"
            "\n"
            "Line  Command  Board  Path   Host" + std::string(dir.path().size() + 4, ' ') + "Argument\n"
            "   1  Kill         1  MSGS\\  " + dir.path() + "/MSGS/  Subject 3\n"
            "\n"
            "Findings: 1\n"
            "Board #1 [MSGS\\]: messages 3 point outside the text file; a pack places them between their "
            "neighbours' texts\n");
  EXPECT_EQ(result.exitStatus, 3);
}

// A run that changes the directory holds it exclusively: the check waits for
// it as a reader, and does not wait for another reader.
TEST(CheckLockTest, WaitsForARunThatHoldsTheDirectoryButNotForAReader) {
  TempDir dir;
  HealthyBase(dir);
  // A flock lock belongs to the open file description, so this one conflicts with a lock the
  // program takes through its own opening of the directory, although the test only opened it for
  // reading.
  const int held = ::open((dir / "MSGS").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  RunningTidemark waiting(dir.path(), kPackAll);
  // Long enough for an unhindered check to have ended many times over.
  ::usleep(500'000);
  // With WNOHANG, waitpid returns 0 while the child still runs. Had the check ended, this call
  // would collect its exit status before Wait could.
  int status = 0;
  EXPECT_EQ(::waitpid(waiting.pid(), &status, WNOHANG), 0) << "the check did not wait for the lock";
  ::flock(held, LOCK_UN);
  // Waiting is possible only now that the lock is released; before that, the test and the check
  // would wait for each other.
  const RunResult afterRelease = waiting.Wait();
  EXPECT_EQ(afterRelease.exitStatus, 0);
  EXPECT_EQ(afterRelease.err, "");

  // The same descriptor now holds a shared lock. The next run is waited for while that lock is
  // held, so a check that asked for an exclusive lock would hang here instead of failing an
  // expectation.
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  const RunResult beside = RunTidemark(dir.path(), kPackAll);
  EXPECT_EQ(beside.exitStatus, 0);
  EXPECT_NE(beside.out.find("Findings: 0\n"), std::string::npos);
  ::close(held);
}

}  // namespace
}  // namespace tidemark::testing
