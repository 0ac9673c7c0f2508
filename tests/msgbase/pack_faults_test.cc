// The pack under failures and stop signals before and after its commit, and what is on stable storage when.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "msgbase/pack_batch.h"
#include "msgbase/pack_recovery.h"
#include "tests/msgbase/board_fixture.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

class PackFaultTest : public BoardTest {
 protected:
  PackFaultTest() : before(PutBoardWithOneDeleted()) {
    host.SetFile(PathOf("MD001.BAK"), "old headers");
    host.SetFile(PathOf("MB001.BAK"), "old texts");
    host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{1, 3}}));
  }
  // Numbered from the next operation of the host.
  int StepNumber(const Operation& step, int nth = 1) {
    faults.ResetOperations();
    return OperationNumberOf(step.kind, step.path, [this](State& probe) { PackFixtureBoard(probe); }, nth);
  }
  PackResult PackFixtureBoard(State& probe) const {
    PackRequest request;
    request.board = packedBoard;
    request.path = kDir;
    return PackBoard(probe, request);
  }
  // Runs the pack expecting it to end the run with the code.
  void ExpectFatal(int code) {
    try {
      Pack();
      ADD_FAILURE() << "the pack went on";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.code, code);
    }
  }
  // The board, its backups and its pointers as they were, and nothing of the pack's own left.
  void ExpectUntouched() {
    const BoardImage after = GetBoard(host, kDir, 1);
    EXPECT_EQ(after.headers, before.headers);
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(FileAt("MD001.BAK"), "old headers");
    EXPECT_EQ(FileAt("MB001.BAK"), "old texts");
    EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 1), 3);
    EXPECT_EQ(host.FilesIn("C:\\MSGS"),
              (std::vector<std::string>{"LUMAUSER.LOG", "MB001.BAK", "MBASE.001", "MD001.BAK", "MDATA.001"}));
    EXPECT_EQ(host.OpenFileCount(), 0);
  }
  // The pack done: survivors live, former files as backups, pointer renumbered once.
  void ExpectPacked() {
    const BoardImage after = GetBoard(host, kDir, 1);
    EXPECT_EQ(after.texts, "aaaccccc");
    EXPECT_EQ(FileAt("MD001.BAK"), before.headers);
    EXPECT_EQ(FileAt("MB001.BAK"), before.texts);
    EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 1), 2);
    EXPECT_EQ(host.FilesIn("C:\\MSGS"),
              (std::vector<std::string>{"LUMAUSER.LOG", "MB001.BAK", "MBASE.001", "MD001.BAK", "MDATA.001", "MU001.BAK"}));
  }
  BoardImage before;
};

// A failure before the journal is on stable storage leaves every file as it was.
TEST_F(PackFaultTest, FailureBeforeTheCommitLeavesTheBoardUntouched) {
  const std::pair<Operation, int> cases[] = {
      {{OpKind::kOpen, "C:\\MSGS\\MDATA.001"}, 67},   {{OpKind::kOpen, "C:\\MSGS\\MBNEW.001"}, 67},
      {{OpKind::kRead, ""}, 57},                         {{OpKind::kWrite, ""}, 61},
      {{OpKind::kSync, ""}, 57},                         {{OpKind::kSyncDirectory, ""}, 57},
      {{OpKind::kOpen, "C:\\MSGS\\TIDEMARK.JNL"}, 61},
      // The user-file pass's crash record, made empty before the journal.
      {{OpKind::kOpen, "C:\\MSGS\\LASTREAD.JNL"}, 61},
  };
  for (const auto& [step, code] : cases) {
    SCOPED_TRACE(ToString(step));
    faults.FailOperation(StepNumber(step), code);
    ExpectFatal(code);
    faults.FailOperation(0, 0);
    ExpectUntouched();
  }
}

// A failure during the swap puts the board back before the run ends: its
// former files under the live names, no file of the pack's own left, nothing
// owed to the next run. An old backup deleted before the failure stays gone.
TEST_F(PackFaultTest, FailureDuringTheSwapPutsTheBoardBack) {
  struct Case {
    Operation step;
    int code;
    std::vector<std::string> oldBackupsKept;
  };
  const Case cases[] = {
      {{OpKind::kStat, "C:\\MSGS\\MB001.BAK"}, 57, {"MB001.BAK", "MD001.BAK"}},
      {{OpKind::kRemove, "C:\\MSGS\\MD001.BAK"}, 57, {"MB001.BAK", "MD001.BAK"}},
      {{OpKind::kLink, "C:\\MSGS\\MDATA.001"}, 61, {"MB001.BAK"}},
      {{OpKind::kLink, "C:\\MSGS\\MBASE.001"}, 75, {}},
      {{OpKind::kReplace, "C:\\MSGS\\MDNEW.001"}, 57, {}},
      {{OpKind::kReplace, "C:\\MSGS\\MBNEW.001"}, 75, {}},
  };
  for (const auto& [step, code, oldBackupsKept] : cases) {
    SCOPED_TRACE(ToString(step));
    const FakeHost pristine = host;
    faults.FailOperation(StepNumber(step), code);
    ExpectFatal(code);
    faults.FailOperation(0, 0);
    const BoardImage after = GetBoard(host, kDir, 1);
    EXPECT_EQ(after.headers, before.headers);
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 1), 3);
    std::vector<std::string> files = {"LUMAUSER.LOG", "MBASE.001", "MDATA.001"};
    files.insert(files.end(), oldBackupsKept.begin(), oldBackupsKept.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(host.FilesIn("C:\\MSGS"), files);
    for (const std::string& backup : oldBackupsKept) {
      EXPECT_EQ(FileAt(backup), backup == "MD001.BAK" ? "old headers" : "old texts");
    }
    EXPECT_EQ(host.OpenFileCount(), 0);
    host.ClearConsole();
    EXPECT_TRUE(RecoverBoardDirectory(state, kDir));
    EXPECT_EQ(host.Console(), "");
    host = pristine;
  }
}

// A failure once both files are swapped in (the user-file pass, the journal's
// removal) leaves the rest to the next run, which finishes it first.
TEST_F(PackFaultTest, FailureAfterTheSwapIsFinishedByTheNextRun) {
  struct Case {
    Operation step;
    int code;
    bool passOwed;  // the next run renumbers the pointers
    int nth = 1;    // which of the operations of that kind on that file
  };
  const Case cases[] = {
      // The pass opens the crash record the commit made.
      {{OpKind::kOpen, "C:\\MSGS\\LASTREAD.JNL"}, 61, true, 2},
      {{OpKind::kWrite, "C:\\MSGS\\LASTREAD.JNL"}, 61, true},
      {{OpKind::kSync, "C:\\MSGS\\LASTREAD.JNL"}, 57, true},
      // The one pointer reached the file all the same (written out as the run ended, or
      // written before its sync failed): the next run finds it renumbered and leaves it.
      {{OpKind::kWrite, "C:\\MSGS\\LUMAUser.Log"}, 61, false},
      {{OpKind::kSync, "C:\\MSGS\\LUMAUser.Log"}, 57, false},
      {{OpKind::kRemove, "C:\\MSGS\\TIDEMARK.JNL"}, 57, false},
      {{OpKind::kRemove, "C:\\MSGS\\LASTREAD.JNL"}, 57, false},
  };
  const std::string passLine = "C:\\MSGS\\LUMAUser.Log: renumbered the last-read pointers an earlier run's pack left owed\n";
  for (const auto& [step, code, passOwed, nth] : cases) {
    SCOPED_TRACE(ToString(step));
    const FakeHost pristine = host;
    faults.FailOperation(StepNumber(step, nth), code);
    ExpectFatal(code);
    faults.FailOperation(0, 0);
    host.ClearConsole();

    EXPECT_TRUE(RecoverBoardDirectory(state, kDir));

    ExpectPacked();
    EXPECT_EQ(host.Console().find("finished the pack"), std::string::npos) << host.Console();
    EXPECT_EQ(host.Console().ends_with(passLine), passOwed) << host.Console();
    EXPECT_FALSE(Has("TIDEMARK.JNL"));
    host = pristine;
  }
}

// A journal that stands without its pass's crash record, the swap made: of the
// earlier layout (the record made only when the pass began), the pass was never
// begun and the next run makes it, its journal's removal durable before the
// record it makes goes; of the present one (the record made with the journal and
// removed only once the pass is done), the pass is done and is not made again.
TEST_F(PackFaultTest, AJournalWithoutItsCrashRecordIsFinishedByTheRuleOfItsLayout) {
  struct Case {
    bool passRecordAtCommit;
    int16_t pointer;  // board 1's pointer after the next run
    const char* why;
  };
  const Case cases[] = {{false, 2, "the earlier layout: the pass not begun is made"},
                        {true, 3, "the present layout: the pass done is not made again"}};
  const std::string journalName = PathOf("TIDEMARK.JNL");
  const std::string recordName = PathOf("LASTREAD.JNL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const FakeHost pristine = host;
    // The pass fails before its first pointer: the swap made, the journal left.
    faults.FailOperation(StepNumber({OpKind::kWrite, recordName}), 61);
    ExpectFatal(61);
    faults.FailOperation(0, 0);
    ASSERT_TRUE(Has("TIDEMARK.JNL"));
    ASSERT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 1), 3);
    std::optional<PackJournal> journal = DecodeJournal(*host.GetFile(journalName));
    ASSERT_TRUE(journal.has_value());
    journal->passRecordAtCommit = c.passRecordAtCommit;
    const std::string bytes = EncodeJournal(*journal);
    ASSERT_EQ(DecodeJournal(bytes)->passRecordAtCommit, c.passRecordAtCommit);
    host.SetFile(journalName, bytes);
    host.RemoveFileNow(recordName);
    faults.ResetOperations();

    EXPECT_TRUE(RecoverBoardDirectory(state, kDir));

    EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 1), c.pointer);
    EXPECT_FALSE(Has("TIDEMARK.JNL"));
    EXPECT_FALSE(Has("LASTREAD.JNL"));
    if (!c.passRecordAtCommit) {
      const std::vector<Operation>& log = faults.Operations();
      std::size_t journalGone = log.size();
      std::size_t recordGone = log.size();
      bool syncedBetween = false;
      for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].kind == OpKind::kRemove && log[i].path == NormalisedDosPath(journalName)) journalGone = i;
        if (log[i].kind == OpKind::kRemove && log[i].path == NormalisedDosPath(recordName)) recordGone = i;
        syncedBetween |= log[i].kind == OpKind::kSyncDirectory && i > journalGone && recordGone == log.size();
      }
      EXPECT_LT(journalGone, recordGone);
      EXPECT_TRUE(syncedBetween);
    }
    host = pristine;
  }
}

TEST_F(PackFaultTest, StopSignalWhileRebuildingLeavesTheBoardUntouched) {
  faults.InterruptAtOperation(StepNumber({OpKind::kRead, ""}), SIGTERM);
  try {
    Pack();
    ADD_FAILURE() << "the pack went on";
  } catch (const Interrupted& stop) {
    EXPECT_EQ(stop.signal, SIGTERM);
  }
  ExpectUntouched();
}

TEST_F(PackFaultTest, StopSignalAfterTheCommitWaitsForTheSwap) {
  faults.InterruptAtOperation(StepNumber({OpKind::kLink, "C:\\MSGS\\MDATA.001"}), SIGINT);
  EXPECT_TRUE(Pack().packed());
  ExpectPacked();
}

TEST_F(PackFaultTest, NewFilesAndJournalAreOnStableStorageBeforeTheSwap) {
  FileStat usersBefore;
  ASSERT_EQ(StatOf(host, PathOf("LUMAUser.Log"), usersBefore), dos::kOk);
  faults.ResetOperations();
  Pack();
  const std::vector<Operation>& log = faults.Operations();
  auto first = [&](OpKind kind, std::string_view path = "") {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].kind == kind && (path.empty() || log[i].path == path)) return i;
    }
    ADD_FAILURE() << "no " << ToString({kind, std::string(path)});
    return log.size();
  };
  auto last = [&](OpKind kind, std::string_view path = "") {
    for (std::size_t i = log.size(); i-- > 0;) {
      if (log[i].kind == kind && (path.empty() || log[i].path == path)) return i;
    }
    ADD_FAILURE() << "no " << ToString({kind, std::string(path)});
    return std::size_t{0};
  };
  const std::size_t journal = first(OpKind::kOpen, "C:\\MSGS\\TIDEMARK.JNL");
  const std::size_t firstRename = first(OpKind::kLink);
  // The new files and the undo record are synced before the journal is made...
  std::vector<std::string> syncedBeforeJournal;
  for (std::size_t i = 0; i < journal; ++i) {
    if (log[i].kind == OpKind::kSync) syncedBeforeJournal.push_back(log[i].path);
  }
  EXPECT_EQ(syncedBeforeJournal,
            (std::vector<std::string>{"C:\\MSGS\\MBNEW.001", "C:\\MSGS\\MDNEW.001", "C:\\MSGS\\MUNEW.001"}));
  // ...and the journal, then the directory entries of all of them, before the first rename.
  EXPECT_LT(first(OpKind::kSync, "C:\\MSGS\\TIDEMARK.JNL"), firstRename);
  bool directorySynced = false;
  for (std::size_t i = first(OpKind::kSync, "C:\\MSGS\\TIDEMARK.JNL"); i < firstRename; ++i) {
    directorySynced |= log[i].kind == OpKind::kSyncDirectory;
  }
  EXPECT_TRUE(directorySynced);
  // The user file is renumbered in place, never replaced: its crash record
  // and that record's directory entry are on stable storage before the first
  // pointer is written (the record is made before the journal, whose
  // directory sync lists it), and the pointers before the journal goes; the
  // crash record's removal is on stable storage before the journal goes.
  const std::size_t recordMade = first(OpKind::kOpen, "C:\\MSGS\\LASTREAD.JNL");
  const std::size_t record = first(OpKind::kSync, "C:\\MSGS\\LASTREAD.JNL");
  const std::size_t firstPointer = first(OpKind::kWrite, "C:\\MSGS\\LUMAUSER.LOG");
  EXPECT_LT(record, firstPointer);
  bool recordListed = false;
  for (std::size_t i = recordMade; i < firstPointer; ++i) recordListed |= log[i].kind == OpKind::kSyncDirectory;
  EXPECT_TRUE(recordListed);
  EXPECT_LT(last(OpKind::kSync, "C:\\MSGS\\LUMAUSER.LOG"), last(OpKind::kRemove, "C:\\MSGS\\TIDEMARK.JNL"));
  EXPECT_GT(last(OpKind::kSyncDirectory), last(OpKind::kReplace));
  EXPECT_GT(last(OpKind::kSyncDirectory), last(OpKind::kRemove, "C:\\MSGS\\LASTREAD.JNL"));
  EXPECT_LT(last(OpKind::kSyncDirectory), last(OpKind::kRemove, "C:\\MSGS\\TIDEMARK.JNL"));
  FileStat users;
  ASSERT_EQ(StatOf(host, PathOf("LUMAUser.Log"), users), dos::kOk);
  EXPECT_EQ(users.identity, usersBefore.identity) << "the user file was replaced";
  ExpectPacked();
}

class OversizedBoardTest : public BoardTest {};

TEST_F(OversizedBoardTest, MoreRecordsThanAPointerCountsIsNotPacked) {
  TestMessage deleted;
  deleted.flags = 1;
  deleted.text = "";
  const MsgHeader header = MakeHeader(deleted, 1, 1);
  std::string records;
  for (int i = 0; i < kMaxPackRecords; ++i) records.append(reinterpret_cast<const char*>(header.bytes.data()), 177);

  // 88 more bytes still round to 32767 records; 89 make 32768.
  const std::string packable = records + std::string(88, '\0');
  host.SetFile(PathOf("MData.001"), packable);
  host.SetFile(PathOf("MBase.001"), "x");
  PackResult result = Pack();
  EXPECT_EQ(result.oldCount, 32767);
  EXPECT_EQ(result.newCount, 0);
  EXPECT_EQ(host.Console(), "");

  const std::string oversized = records + std::string(89, '\0');
  host.SetFile(PathOf("MData.001"), oversized);
  host.SetFile(PathOf("MBase.001"), "x");
  host.RemoveFileNow(PathOf("MD001.BAK"));
  host.RemoveFileNow(PathOf("MB001.BAK"));
  result = Pack();

  const std::string report = "Board #1 [C:\\MSGS\\] holds 32768 msgs, more than 32767: not packed";
  EXPECT_EQ(host.Console(), " \n" + report + "\n");
  EXPECT_EQ(Log(), LogLine(report));
  EXPECT_EQ(FileAt("MData.001"), oversized);
  EXPECT_EQ(FileAt("MBase.001"), "x");
  EXPECT_FALSE(Has("MD001.BAK"));
  EXPECT_FALSE(Has("MB001.BAK"));
  EXPECT_EQ(result.outcome, PackResult::Outcome::kOversized);
  EXPECT_EQ(host.Errors(), "tidemark: " + report + "\n");
}

}  // namespace
}  // namespace tidemark::testing
