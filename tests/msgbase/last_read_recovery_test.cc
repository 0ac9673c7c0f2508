// The user-file pass cut short and taken up again: over several chunks, with
// the cut at every step that orders the pass, each pointer ends renumbered
// exactly once, and what the board system wrote meanwhile stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "msgbase/last_read_pass.h"
#include "msgbase/last_read_progress.h"
#include "msgbase/pack_journal.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

constexpr std::size_t kRecord = kFernUserFile.recordLength;
// Boards 1 and 639 make the widest span a record can have, so that the pass
// takes a few chunks over a file the fake host holds easily.
constexpr int16_t kFirstBoard = 1;
constexpr int16_t kLastBoard = 639;
constexpr int16_t kUnpacked = 2;  // between the two, inside the span the pass reads
constexpr int kRecords = 2100;

JournalEntry Renumbered(int16_t board, int dropEvery) {
  JournalEntry entry;
  entry.board = board;
  entry.renumbering = Renumbering(300);
  for (int16_t r = 1; r <= 300; ++r) {
    if (r % dropEvery != 0) entry.renumbering.Keep(r);
  }
  return entry;
}

int16_t OldPointer(int record, int board) { return static_cast<int16_t>((record * 7 + board) % 320); }

class LastReadRecoveryTest : public BoardTest {
 protected:
  LastReadRecoveryTest() {
    std::string users;
    for (int r = 1; r <= kRecords; ++r) {
      users += UserRecord(kRecord, {{0, 11}, {kFirstBoard, OldPointer(r, kFirstBoard)},
                                    {kUnpacked, OldPointer(r, kUnpacked)}, {kLastBoard, OldPointer(r, kLastBoard)}});
    }
    host.SetFile(PathOf("FernUser.Log"), users);
    journal.boards = {Renumbered(kFirstBoard, 4), Renumbered(kLastBoard, 3)};
    journal.userFile = PathOf("FernUser.Log");
    FileStat stat;
    EXPECT_EQ(StatOf(host, journal.userFile, stat), dos::kOk);
    journal.userFileIdentity = stat.identity;
    journal.userFileSize = stat.size;
    EXPECT_GT(kRecords, 2 * static_cast<int>(kChunkSpanBudget / (2 * (kLastBoard - kFirstBoard + 1))))
        << "the file must take more than two chunks";
  }

  std::vector<const JournalEntry*> Boards() const { return {&journal.boards[0], &journal.boards[1]}; }

  // The pass and its end, as the run that commits a batch or the next run makes them.
  bool RunPass(Host on) {
    State run(on);
    const bool wrote = RenumberLastRead(run, kDir, journal, Boards());
    (void)RemoveLastReadProgress(run, kDir);
    return wrote;
  }

  // "" when every record up to `records` holds its pointers renumbered once
  // and its other bytes as they were, the records in `moved` excepted.
  std::string Fault(const FakeHost& on, const std::vector<int>& moved = {}) const {
    const std::string users = on.GetFile(PathOf("FernUser.Log")).value_or("");
    if (users.size() < kRecords * kRecord) return "the user file is short";
    for (int r = 1; r <= kRecords; ++r) {
      if (std::find(moved.begin(), moved.end(), r) != moved.end()) continue;
      const std::string expected =
          UserRecord(kRecord, {{0, 11},
                               {kFirstBoard, journal.boards[0].renumbering.Map(OldPointer(r, kFirstBoard))},
                               {kUnpacked, OldPointer(r, kUnpacked)},
                               {kLastBoard, journal.boards[1].renumbering.Map(OldPointer(r, kLastBoard))}});
      if (users.substr((r - 1) * kRecord, kRecord) != expected) return "record " + std::to_string(r) + " is wrong";
    }
    return "";
  }

  PackJournal journal;
};

TEST_F(LastReadRecoveryTest, AnUndisturbedPassRenumbersEachPointerOnceAndLeavesNothing) {
  faults.ResetOperations();
  EXPECT_TRUE(RunPass(faults));
  EXPECT_EQ(Fault(host), "");
  EXPECT_FALSE(Has("LASTREAD.JNL"));
  EXPECT_EQ(faults.CountOf(OpKind::kReplace), 0);
  EXPECT_EQ(faults.CountOf(OpKind::kSync), 6) << "a crash record and the user file, for each of three chunks";
}

// The steps that order the pass: every sync, every write of the crash record,
// and the first and last pointer written after each of them.
std::vector<int> CutPoints(const std::vector<Operation>& log) {
  std::vector<int> points;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const Operation& op = log[i];
    const bool record = op.path == NormalisedDosPath("C:\\MSGS\\LASTREAD.JNL");
    if (op.kind == OpKind::kSync || op.kind == OpKind::kSyncDirectory || (op.kind == OpKind::kWrite && record)) {
      points.push_back(static_cast<int>(i) + 1);
      points.push_back(static_cast<int>(i) + 2);
    }
    if (op.kind == OpKind::kWrite && !record && i > 0 && log[i - 1].kind != OpKind::kWrite) points.push_back(static_cast<int>(i) + 2);
  }
  return points;
}

TEST_F(LastReadRecoveryTest, CutAtEveryStepThenTakenUpEachPointerIsRenumberedOnce) {
  FakeHost probeHost = host;
  FaultInjectingHost probe(probeHost);
  RunPass(probe);
  const std::vector<int> points = CutPoints(probe.Operations());
  ASSERT_GT(points.size(), 20u);
  const FakeHost pristine = host;
  for (int point : points) {
    for (bool powerLoss : {false, true}) {
      SCOPED_TRACE("cut at operation " + std::to_string(point) + (powerLoss ? ", power loss" : ", kill"));
      host = pristine;
      FaultInjectingHost cutting(host);
      cutting.CrashAtOperation(point);
      try {
        RunPass(cutting);
      } catch (const FatalError&) {
        // The frozen host ends the run, as a crash does.
      }
      FakeHost after = powerLoss ? host.DurableImage() : host.CurrentImage();
      RunPass(after);
      EXPECT_EQ(Fault(after), "");
      EXPECT_FALSE(after.HasFile(PathOf("LASTREAD.JNL")));
    }
  }
}

// Cut after the third chunk's crash record went out but before it was
// synced: a power loss may leave that slot torn. The record before it is
// whole in the other slot, and the pass goes on from there.
TEST_F(LastReadRecoveryTest, ATornCrashRecordFallsBackToTheChunkBefore) {
  FakeHost probeHost = host;
  FaultInjectingHost probe(probeHost);
  RunPass(probe);
  int third = 0;
  for (int n = 0; n < 3; ++n) third = probe.NumberOf(OpKind::kWrite, "C:\\MSGS\\LASTREAD.JNL", third);
  ASSERT_GT(third, 0);

  FaultInjectingHost cutting(host);
  cutting.CrashAtOperation(third + 1);
  EXPECT_THROW(RunPass(cutting), FatalError);
  FakeHost after = host.CurrentImage();
  std::string record = *after.GetFile(PathOf("LASTREAD.JNL"));
  record[40] ^= 0x55;  // inside the slot the third chunk was written to
  after.SetFile(PathOf("LASTREAD.JNL"), record);

  EXPECT_TRUE(RunPass(after));
  EXPECT_EQ(Fault(after), "");
}

TEST_F(LastReadRecoveryTest, WhatTheBoardSystemWroteBeforeThePassWasTakenUpStays) {
  FakeHost probeHost = host;
  FaultInjectingHost probe(probeHost);
  RunPass(probe);
  // In the middle of the second chunk.
  const int second = probe.NumberOf(OpKind::kWrite, "C:\\MSGS\\LASTREAD.JNL",
                                    probe.NumberOf(OpKind::kWrite, "C:\\MSGS\\LASTREAD.JNL"));
  FaultInjectingHost cutting(host);
  cutting.CrashAtOperation(second + 400);
  EXPECT_THROW(RunPass(cutting), FatalError);
  FakeHost after = host.CurrentImage();

  // A user reads on (record 5, chunk one, and record 1000, the chunk cut
  // short), another moves on the unpacked board, and a new user logs in.
  std::string users = *after.GetFile(PathOf("FernUser.Log"));
  const std::string newUser = UserRecord(kRecord, {{kFirstBoard, 9}, {kLastBoard, 300}}, 'n');
  const auto setPointer = [&](int record, int board, int16_t value) {
    const std::size_t at = (record - 1) * kRecord + kLastReadOffset + 2 * board;
    users[at] = static_cast<char>(value & 0xFF);
    users[at + 1] = static_cast<char>(value >> 8);
  };
  setPointer(5, kFirstBoard, 219);
  setPointer(1000, kLastBoard, 199);
  setPointer(1700, kUnpacked, 17);
  after.SetFile(PathOf("FernUser.Log"), users + newUser);

  RunPass(after);
  EXPECT_EQ(Fault(after, {5, 1000, 1700}), "");
  const std::string now = *after.GetFile(PathOf("FernUser.Log"));
  EXPECT_EQ(LastReadOf(now, kRecord, 5, kFirstBoard), 219);
  EXPECT_EQ(LastReadOf(now, kRecord, 1000, kLastBoard), 199);
  EXPECT_EQ(LastReadOf(now, kRecord, 1700, kUnpacked), 17);
  EXPECT_EQ(now.substr(kRecords * kRecord), newUser);
}

// A crash record another batch left is never applied to this one: if it were,
// its chunk number would have the pass skip the first chunk.
TEST_F(LastReadRecoveryTest, ACrashRecordOfAnotherBatchIsNotApplied) {
  std::vector<int16_t> boards{kFirstBoard, kLastBoard};
  LastReadChunk stale(Crc32(EncodeJournal(journal)) + 1, 1, 820, 1, boards);
  {
    File progress(state);
    ASSERT_EQ(progress.Open(PathOf("LASTREAD.JNL"), OpenMode::kCreateNew), dos::kOk);
    WriteChunkRecord(progress, stale);
  }
  EXPECT_TRUE(RunPass(host));
  EXPECT_EQ(Fault(host), "");
  EXPECT_FALSE(Has("LASTREAD.JNL"));
}

// The journal's user file copied (cp -a: same bytes, another identity) or cut
// shorter since: not the file the batch committed with, so it is left, with a line.
TEST_F(LastReadRecoveryTest, AUserFileThatIsNotTheJournalsIsLeftWithALine) {
  const std::string users = FileAt("FernUser.Log");
  struct Case {
    const char* what;
    std::string bytes;
    bool copied;
  };
  // Cut shorter first: the same identity, so only the size tells.
  const Case cases[] = {{"cut shorter", users.substr(0, users.size() - kRecord), false}, {"copied", users, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.copied) host.RemoveFileNow(PathOf("FernUser.Log"));
    host.SetFile(PathOf("FernUser.Log"), c.bytes);
    host.ClearConsole();
    EXPECT_FALSE(RunPass(host));
    EXPECT_EQ(FileAt("FernUser.Log"), c.bytes);
    const std::string line =
        "C:\\MSGS\\FernUser.Log: not the file the pack's journal names (copied or replaced since); its last-read "
        "pointers are left as they are\n";
    EXPECT_NE(host.Errors().find(line), std::string::npos) << host.Errors();
    EXPECT_NE(host.Console().find(line), std::string::npos) << host.Console();
  }
}

}  // namespace
}  // namespace tidemark::testing
