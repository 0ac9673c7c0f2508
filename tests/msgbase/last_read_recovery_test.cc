// The user-file pass cut short and taken up again: over several spans, with
// the cut at every step that orders the pass, each pointer ends renumbered
// exactly once, and what the board system wrote meanwhile stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "host/file_system_wrapper.h"
#include "msgbase/last_read_pass.h"
#include "msgbase/last_read_progress.h"
#include "msgbase/pack_journal.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

constexpr std::size_t kRecord = kFernUserFile.recordLength;
// Boards 1 and 639 make the widest window a record can have, and a crash
// record of 800 users' windows makes three spans of a file the fake host holds
// easily; each span's record is large enough to go out in several writes.
constexpr int16_t kFirstBoard = 1;
constexpr int16_t kLastBoard = 639;
constexpr int16_t kUnpacked = 2;  // between the two, inside the window the pass reads
constexpr int kRecords = 2100;
constexpr std::size_t kWindow = 2 * (kLastBoard - kFirstBoard + 1);
constexpr std::size_t kBudget = 800 * kWindow;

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
    // The pass makes its own crash record, as for a journal whose record was not made with it.
    journal.passRecordAtCommit = false;
  }

  std::vector<const JournalEntry*> Boards() const { return {&journal.boards[0], &journal.boards[1]}; }

  // The pass and its end, as the run that commits a batch or the next run makes them.
  bool RunPass(Host on, std::size_t budget = kBudget) {
    State run(on);
    const bool wrote = RenumberLastRead(run, kDir, journal, Boards(), budget);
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
  struct Case {
    std::size_t budget;
    int syncs;
    const char* why;
  };
  const Case cases[] = {{kBudget, 6, "a crash record and the user file, for each of three spans"},
                        {kSpanBudget, 2, "one crash record covers the file, then the user file"}};
  const FakeHost pristine = host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    host = pristine;
    faults.ResetOperations();
    EXPECT_TRUE(RunPass(faults, c.budget));
    EXPECT_EQ(Fault(host), "");
    EXPECT_FALSE(Has("LASTREAD.JNL"));
    EXPECT_EQ(faults.CountOf(OpKind::kReplace), 0);
    EXPECT_EQ(faults.CountOf(OpKind::kSync), c.syncs);
  }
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

// A power loss while a span's crash record goes out may keep any part of what
// was written since the last sync. Cut at the sync of the first span's record
// (the file's header goes out with it) and of the third's (over the slot of
// the first), then tear the record: the durable bytes with only some of the
// unsynced ones. A torn record is never applied: the pass goes on from the
// span before it, or from the start.
TEST_F(LastReadRecoveryTest, ATornCrashRecordFallsBackToTheSpanBefore) {
  FakeHost probeHost = host;
  FaultInjectingHost probe(probeHost);
  RunPass(probe);
  std::vector<int> recordSyncs;
  for (int at = probe.NumberOf(OpKind::kSync, "C:\\MSGS\\LASTREAD.JNL"); at > 0;
       at = probe.NumberOf(OpKind::kSync, "C:\\MSGS\\LASTREAD.JNL", at)) {
    recordSyncs.push_back(at);
  }
  ASSERT_EQ(recordSyncs.size(), 3u);

  // What reaches the disk of the bytes written since the sync, from the first to the last that changed.
  struct Tear {
    const char* what;
    std::string (*keep)(const std::string& durable, const std::string& written, std::size_t from, std::size_t to);
  };
  const Tear tears[] = {
      {"the first quarter", [](const std::string& durable, const std::string& written, std::size_t from, std::size_t to) {
         std::string torn = durable;
         torn.resize(std::max(torn.size(), written.size()));
         const std::size_t end = from + (to - from) / 4;
         return torn.replace(from, end - from, written.substr(from, end - from));
       }},
      {"all but the last bytes", [](const std::string& durable, const std::string& written, std::size_t, std::size_t to) {
         std::string torn = written;
         return torn.replace(to - 4, 4, durable.size() >= to ? durable.substr(to - 4, 4) : std::string(4, '\0'));
       }},
      {"all but a page in the middle",
       [](const std::string& durable, const std::string& written, std::size_t from, std::size_t to) {
         std::string torn = written;
         const std::size_t middle = (from + to) / 2;
         return torn.replace(middle, 4096, durable.size() >= middle + 4096 ? durable.substr(middle, 4096)
                                                                            : std::string(4096, '\0'));
       }},
      {"all, one byte flipped", [](const std::string&, const std::string& written, std::size_t from, std::size_t to) {
         std::string torn = written;
         torn[(from + to) / 2] ^= 0x55;
         return torn;
       }},
  };
  const FakeHost pristine = host;
  for (int sync : {recordSyncs[0], recordSyncs[2]}) {
    for (const Tear& tear : tears) {
      SCOPED_TRACE(std::string(tear.what) + " of the record synced at operation " + std::to_string(sync));
      host = pristine;
      FaultInjectingHost cutting(host);
      cutting.CrashAtOperation(sync);
      EXPECT_THROW(RunPass(cutting), FatalError);
      FakeHost after = host.DurableImage();
      const std::string durable = after.GetFile(PathOf("LASTREAD.JNL")).value_or("");
      const std::string written = *host.CurrentImage().GetFile(PathOf("LASTREAD.JNL"));
      std::size_t from = 0;
      while (from < durable.size() && durable[from] == written[from]) ++from;
      const std::size_t to = written.size();
      ASSERT_LT(from + 8192, to);
      after.SetFile(PathOf("LASTREAD.JNL"), tear.keep(durable, written, from, to));

      EXPECT_TRUE(RunPass(after));
      EXPECT_EQ(Fault(after), "");
      EXPECT_FALSE(after.HasFile(PathOf("LASTREAD.JNL")));
    }
  }
}

TEST_F(LastReadRecoveryTest, WhatTheBoardSystemWroteBeforeThePassWasTakenUpStays) {
  FakeHost probeHost = host;
  FaultInjectingHost probe(probeHost);
  RunPass(probe);
  // In the middle of the second span's pointers.
  const int second = probe.NumberOf(OpKind::kSync, "C:\\MSGS\\LASTREAD.JNL",
                                    probe.NumberOf(OpKind::kSync, "C:\\MSGS\\LASTREAD.JNL"));
  FaultInjectingHost cutting(host);
  cutting.CrashAtOperation(second + 400);
  EXPECT_THROW(RunPass(cutting), FatalError);
  FakeHost after = host.CurrentImage();

  // A user reads on (record 5, span one, and record 1000, the span cut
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

// The board system writes the user file in place while one span of several
// pieces goes through it: a user reads on right after the span's crash record
// is synced (records 5 and 1500, in the first two pieces), another at the
// pass's first pointer write (record 2000, in the last piece, and record 1000
// on the unpacked board), and one more while record 800 is written (record
// 900, early in the second piece, which the first piece's read ahead may
// already hold). Every such move stays.
class BoardSystemMovesDuringTheSpan : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override {
    const int code = FileSystemWrapper::Open(path, mode, handle);
    if (code != dos::kOk) return code;
    if (NormalisedDosPath(path) == NormalisedDosPath("C:\\MSGS\\FernUser.Log")) users_ = handle;
    if (NormalisedDosPath(path) == NormalisedDosPath("C:\\MSGS\\LASTREAD.JNL")) progress_ = handle;
    return code;
  }
  int Sync(FileHandle handle) override {
    const int code = FileSystemWrapper::Sync(handle);
    if (handle == progress_ && !movedAtRecord_) {
      movedAtRecord_ = true;
      Move(5, kFirstBoard, 219);
      Move(1500, kLastBoard, 199);
    }
    return code;
  }
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override {
    if (handle == users_ && !movedAtWrite_) {
      movedAtWrite_ = true;
      Move(2000, kFirstBoard, 217);
      Move(1000, kUnpacked, 17);
    }
    if (handle == users_ && offset / kRecord == 799 && !movedInPiece_) {
      movedInPiece_ = true;
      Move(900, kLastBoard, 123);
    }
    return FileSystemWrapper::Write(handle, offset, data, size);
  }

  struct Moved {
    int record;
    int board;
    int16_t value;
  };
  const std::vector<Moved>& moves() const { return moves_; }

 private:
  void Move(int record, int board, int16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    const uint64_t at = uint64_t(record - 1) * kRecord + kLastReadOffset + 2 * board;
    EXPECT_EQ(target().Write(users_, at, bytes, 2), dos::kOk);
    moves_.push_back({record, board, value});
  }

  FileHandle users_ = -1;
  FileHandle progress_ = -1;
  bool movedAtRecord_ = false;
  bool movedAtWrite_ = false;
  bool movedInPiece_ = false;
  std::vector<Moved> moves_;
};

TEST_F(LastReadRecoveryTest, WhatTheBoardSystemWritesDuringALargeSpanStays) {
  BoardSystemMovesDuringTheSpan writer(host);
  // One span holds the whole file: the default budget.
  EXPECT_TRUE(RunPass(WithFiles(host, writer), kSpanBudget));
  ASSERT_EQ(writer.moves().size(), 5u);
  std::vector<int> moved;
  const std::string now = FileAt("FernUser.Log");
  for (const auto& move : writer.moves()) {
    SCOPED_TRACE("record " + std::to_string(move.record));
    EXPECT_EQ(LastReadOf(now, kRecord, move.record, move.board), move.value);
    // The moved record's other packed board is renumbered all the same.
    for (const JournalEntry& entry : journal.boards) {
      if (entry.board == move.board) continue;
      EXPECT_EQ(LastReadOf(now, kRecord, move.record, entry.board),
                entry.renumbering.Map(OldPointer(move.record, entry.board)));
    }
    moved.push_back(move.record);
  }
  EXPECT_EQ(Fault(host, moved), "");
}

// A crash record of nothing for this batch is never applied: the empty one
// the batch's commit makes, one another batch left (if applied, its span
// numbers would have the pass skip the first span).
TEST_F(LastReadRecoveryTest, ACrashRecordOfNothingForThisBatchIsNotApplied) {
  const std::string otherBatch = [&] {
    FakeHost scratch;
    scratch.AddDirectory("C:\\MSGS");
    State other(scratch);
    File progress(other);
    EXPECT_EQ(progress.Open(PathOf("LASTREAD.JNL"), OpenMode::kCreateNew), dos::kOk);
    const std::vector<int16_t> boards{kFirstBoard, kLastBoard};
    const SpanLayout layout = SpanLayout::Of(boards, kBudget);
    const std::string users = FileAt("FernUser.Log");
    for (uint32_t index : {0u, 1u}) {
      const Span span{Crc32(EncodeJournal(journal)) + 1, index, index * layout.spanRecords, layout.spanRecords, boards};
      SpanRecordWriter record(progress, layout, span);
      for (uint32_t r = 0; r < span.records; ++r) {
        record.Add(std::string_view(users).substr((span.firstRecord + r) * kRecord + kLastReadOffset + 2 * kFirstBoard,
                                                  kWindow));
      }
      record.Seal();
    }
    progress.Close();
    return *scratch.GetFile(PathOf("LASTREAD.JNL"));
  }();
  const std::pair<const char*, std::string> records[] = {
      {"empty", ""}, {"of another batch", otherBatch}};
  const FakeHost pristine = host;
  for (const auto& [what, bytes] : records) {
    SCOPED_TRACE(what);
    host = pristine;
    host.SetFile(PathOf("LASTREAD.JNL"), bytes);
    EXPECT_TRUE(RunPass(host));
    EXPECT_EQ(Fault(host), "");
    EXPECT_FALSE(Has("LASTREAD.JNL"));
  }
}

// A record of the first format was left by an earlier build's pass, which
// may have renumbered some chunks: which ones cannot be told, so the user
// file is left as it is, with a line, rather than renumbered a second time.
TEST_F(LastReadRecoveryTest, ACrashRecordOfTheFirstFormatLeavesTheUserFileWithALine) {
  const std::string users = FileAt("FernUser.Log");
  host.SetFile(PathOf("LASTREAD.JNL"), "TMLR" + std::string(4096, '\x01'));
  host.ClearConsole();
  EXPECT_FALSE(RunPass(host));
  EXPECT_EQ(FileAt("FernUser.Log"), users);
  const std::string line =
      "C:\\MSGS\\FernUser.Log: the record of a pass an earlier run began cannot be read; its last-read "
      "pointers are left as they are\n";
  EXPECT_NE(host.Errors().find(line), std::string::npos) << host.Errors();
  EXPECT_NE(host.Console().find(line), std::string::npos) << host.Console();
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
