// What the pack does where another party has a hand in the board: another
// run holding the directory, the board system posting while the pack runs,
// files that are links or case twins, a journal cut short.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/board_access.h"
#include "core/error_trap.h"
#include "host/file_system_wrapper.h"
#include "msgbase/board_files.h"
#include "msgbase/pack_batch.h"
#include "msgbase/pack_journal.h"
#include "msgbase/renumbering.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

class PackSafetyTest : public BoardTest {
 protected:
  PackSafetyTest() : before(PutBoardWithOneDeleted()) {}
  PackRequest Request() const {
    PackRequest request;
    request.board = 1;
    request.path = kDir;
    return request;
  }
  void ExpectAsBefore() {
    const BoardImage after = GetBoard(host, kDir, 1);
    EXPECT_EQ(after.headers, before.headers);
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(host.FilesIn("C:\\MSGS"), (std::vector<std::string>{"MBASE.001", "MDATA.001"}));
  }
  // The report a board left as it is gets: console, log and standard error.
  void ExpectReported(const std::string& text) {
    const std::string line = "Board #1 [C:\\MSGS\\]" + text;
    EXPECT_EQ(host.Console(), " \n" + line + "\n");
    EXPECT_EQ(Log(), LogLine(line));
    EXPECT_EQ(host.Errors(), "tidemark: " + line + "\n");
  }
  BoardImage before;
};

TEST_F(PackSafetyTest, AnotherRunHoldingTheDirectorySkipsTheBoard) {
  host.SetLockedByOther(PathOf("MDATA.001"), true);
  const PackResult result = PackOneBoard(state, Request());
  EXPECT_EQ(result.outcome, PackResult::Outcome::kLeft);
  ExpectAsBefore();
  ExpectReported(": skipped: another run is working on C:\\MSGS\\");
  ASSERT_EQ(state.outcomes.size(), 1u);
  EXPECT_EQ(state.outcomes[0].action, BoardOutcome::Action::kSkipped);
}

// A lock that fails for any reason but another run is no lock: the board is
// skipped with the reason, never packed without it.
TEST_F(PackSafetyTest, ALockThatCannotBeTakenSkipsTheBoardWithTheReason) {
  const std::pair<int, const char*> cases[] = {{dos::kPathFileAccess, "access refused (75)"},
                                               {dos::kDeviceIoError, "device I/O error (57)"},
                                               {dos::kTooManyFiles, "too many open files (67)"}};
  for (const auto& [code, words] : cases) {
    host.ClearConsole();
    faults.ResetOperations();
    faults.FailOperation(1, code);
    const std::string errorsBefore = host.Errors();
    EXPECT_EQ(PackOneBoard(state, Request()).outcome, PackResult::Outcome::kLeft) << words;
    ASSERT_EQ(faults.Operations().front().kind, OpKind::kLockDirectory);
    ExpectAsBefore();
    const std::string line = std::string("Board #1 [C:\\MSGS\\]: skipped: cannot lock C:\\MSGS\\: ") + words;
    EXPECT_EQ(host.Console(), " \n" + line + "\n");
    EXPECT_EQ(host.Errors(), errorsBefore + "tidemark: " + line + "\n");
  }
}

// A stop signal ends the wait for another run: the run stops as signalled,
// it does not report the other run.
TEST_F(PackSafetyTest, AStopSignalDuringTheLockWaitIsReportedAsTheSignal) {
  host.SetLockedByOther(PathOf("MDATA.001"), true);
  faults.ResetOperations();
  faults.InterruptAtOperation(1, 15);
  try {
    PackOneBoard(state, Request());
    ADD_FAILURE() << "the run went on";
  } catch (const Interrupted& stop) {
    EXPECT_EQ(stop.signal, 15);
  }
  ExpectAsBefore();
  EXPECT_EQ(host.Console(), "");
  EXPECT_EQ(host.Errors(), "");
}

TEST_F(PackSafetyTest, TheLockIsHeldWhileThePackRunsAndGivenBackAfter) {
  // A nested command on the same directory joins the lock it already holds.
  {
    DirectoryLock outer(state, kDir);
    EXPECT_TRUE(host.HoldsLock(PathOf("MDATA.001")));
    EXPECT_TRUE(PackOneBoard(state, Request()).packed());
    EXPECT_TRUE(host.HoldsLock(PathOf("MDATA.001")));
  }
  EXPECT_FALSE(host.HoldsLock(PathOf("MDATA.001")));
}

TEST_F(PackSafetyTest, MessagePostedWhileThePackRanLeavesTheBoardForTheNextRun) {
  PackBatch batch(state, kDir, PackBatch::Sync::kEachFile);
  batch.Add(Request());
  ASSERT_TRUE(Has("MDNEW.001") && Has("MBNEW.001"));
  // The board system appends a message after the pack read the board.
  std::vector<TestMessage> posted = SampleMessages(4);
  posted[1].flags = 1;
  const BoardImage grown = BuildBoard(posted);
  PutBoard(host, kDir, 1, grown);

  const std::vector<PackResult> results = batch.Commit();

  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, PackResult::Outcome::kLeft);
  EXPECT_EQ(GetBoard(host, kDir, 1).headers, grown.headers);
  EXPECT_EQ(host.FilesIn("C:\\MSGS"), (std::vector<std::string>{"MBASE.001", "MDATA.001"}));
  ExpectReported(": changed while it was packed (a message was posted); left as it is, to be packed next time");
}

// A host whose look misses the board's backups that were there before it, as a
// directory cache may miss a file another process made a moment before; a name it
// gives a file itself it sees.
class MissingBackups : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int Stat(std::string_view path, FileStat& stat, Look look, Ask ask) override {
    const bool backup = path == HeaderBackupName(kDir, 1) || path == TextBackupName(kDir, 1);
    if (backup && !made_.contains(std::string(path))) return dos::kFileNotFound;
    return FileSystemWrapper::Stat(path, stat, look, ask);
  }
  int Link(std::string_view from, std::string_view to) override { return Made(to, FileSystemWrapper::Link(from, to)); }
  int Rename(std::string_view from, std::string_view to) override {
    return Made(to, FileSystemWrapper::Rename(from, to));
  }

 private:
  int Made(std::string_view name, int code) {
    if (code == dos::kOk) made_.insert(std::string(name));
    return code;
  }
  std::set<std::string> made_;
};

TEST_F(PackSafetyTest, AnOldBackupALookMissesIsReplacedAsOneItSees) {
  for (bool linksRefused : {false, true}) {
    SCOPED_TRACE(linksRefused ? "links refused" : "links made");
    host = FakeHost();
    host.SetLinksRefused(linksRefused);
    PutBoard(host, kDir, 1, before);
    host.SetFile(PathOf("MD001.BAK"), "last night's headers");
    host.SetFile(PathOf("MB001.BAK"), "last night's texts");
    MissingBackups missing(host);
    State run(WithFiles(host, missing));
    PackRequest request = Request();

    EXPECT_TRUE(PackBoard(run, request).packed());
    EXPECT_EQ(FileAt("MD001.BAK"), before.headers);
    EXPECT_EQ(FileAt("MB001.BAK"), before.texts);
    EXPECT_EQ(host.FilesIn("C:\\MSGS"),
              (std::vector<std::string>{"MB001.BAK", "MBASE.001", "MD001.BAK", "MDATA.001", "MU001.BAK"}));
  }
}

// A host on which a new file of the board goes missing once the journal is written, just as
// the swap's first step is taken.
class NewFileGone : public FileSystemWrapper {
 public:
  NewFileGone(FakeHost& host, std::string name) : FileSystemWrapper(host), host_(host), name_(std::move(name)) {}
  int Before(FileCall call, std::string_view, FileHandle) override {
    if (call == FileCall::kLink && host_.HasFile(name_)) host_.RemoveFileNow(name_);
    return dos::kOk;
  }

 private:
  FakeHost& host_;
  std::string name_;
};

TEST_F(PackSafetyTest, ANewFileGoneBeforeTheSwapEndsTheRunWithTheBoardAsItWas) {
  for (bool linksRefused : {false, true}) {
    for (const char* gone : {"MDNEW.001", "MBNEW.001"}) {
      SCOPED_TRACE(std::string(linksRefused ? "links refused, " : "links made, ") + gone + " gone");
      host = FakeHost();
      host.SetLinksRefused(linksRefused);
      PutBoard(host, kDir, 1, before);
      NewFileGone faulty(host, PathOf(gone));
      State run(WithFiles(host, faulty));

      EXPECT_THROW(PackBoard(run, Request()), FatalError);
      ExpectAsBefore();
    }
  }
}

TEST_F(PackSafetyTest, LinksAndCaseTwinsAreLeftAsTheyAre) {
  struct Case {
    const char* name;
    bool symlink;
    const char* file;
    std::string report;
  };
  const Case cases[] = {
      {"linked header", true, "MDATA.001", ": a board file is a symbolic link; left as it is"},
      {"linked text", true, "MBASE.001", ": a board file is a symbolic link; left as it is"},
      {"header twin", false, "MDATA.001",
       ": two files answer to one board file name (their names differ only in case); left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = FakeHost();
    PutBoard(host, kDir, 1, before);
    if (c.symlink) {
      host.SetSymlink(PathOf(c.file), true);
    } else {
      host.SetCaseTwins(PathOf(c.file), true);
    }
    EXPECT_EQ(Pack().outcome, PackResult::Outcome::kLeft);
    ExpectAsBefore();
    ExpectReported(c.report);
  }
}

TEST(RenumberingTest, MapsPointersAsThePackNumberedTheMessages) {
  // Records 1 to 130 with every third one dropped, across three words of bits.
  Renumbering renumbering(130);
  std::vector<int16_t> expected = {0};
  int16_t kept = 0;
  for (int16_t r = 1; r <= 130; ++r) {
    if (r % 3 != 0) {
      renumbering.Keep(r);
      ++kept;
    }
    expected.push_back(kept);
  }
  for (int16_t p = 0; p <= 130; ++p) ASSERT_EQ(renumbering.Map(p), expected[static_cast<std::size_t>(p)]) << p;
  EXPECT_EQ(renumbering.newCount(), kept);
  EXPECT_EQ(renumbering.Map(131), kept);
  EXPECT_EQ(renumbering.Map(-7), -7);

  std::string bytes;
  renumbering.AppendTo(bytes);
  std::string_view in = bytes;
  const auto read = Renumbering::ReadFrom(in);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(in.empty());
  for (int16_t p = -1; p <= 131; ++p) ASSERT_EQ(read->Map(p), renumbering.Map(p)) << p;
}

TEST(PackJournalTest, OnlyAWholeJournalIsRead) {
  PackJournal journal;
  JournalEntry entry;
  entry.board = 7;
  entry.formerHeader = {531, 12, 3};
  entry.formerText = {90, 13, 4};
  entry.renumbering = Renumbering(3);
  entry.renumbering.Keep(2);
  journal.boards.push_back(entry);
  journal.userFile = "C:\\MSGS\\FernUser.Log";
  journal.userFileIdentity = 99;
  const std::string bytes = EncodeJournal(journal);

  const auto whole = DecodeJournal(bytes);
  ASSERT_TRUE(whole.has_value());
  ASSERT_EQ(whole->boards.size(), 1u);
  EXPECT_EQ(whole->boards[0].board, 7);
  EXPECT_EQ(whole->boards[0].formerHeader, entry.formerHeader);
  EXPECT_EQ(whole->boards[0].formerText, entry.formerText);
  EXPECT_EQ(whole->boards[0].renumbering.Map(3), 1);
  EXPECT_EQ(whole->userFile, journal.userFile);
  EXPECT_EQ(whole->userFileIdentity, 99u);

  // Every cut, and a flipped byte anywhere, is no journal at all.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(DecodeJournal(bytes.substr(0, size)).has_value()) << size;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string torn = bytes;
    torn[at] = static_cast<char>(torn[at] ^ 0x20);
    EXPECT_FALSE(DecodeJournal(torn).has_value()) << at;
  }
}

}  // namespace
}  // namespace tidemark::testing
