#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "msgbase/pack_board.h"
#include "tests/msgbase/board_fixture.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

class PackFaultTest : public BoardTest {
 protected:
  PackFaultTest() {
    std::vector<TestMessage> messages = SampleMessages(3);
    messages[1].flags = 1;
    before = BuildBoard(messages);
    PutBoard(host, kDir, 1, before);
  }
  void PutStaleBackups() {
    host.SetFile(PathOf("MD001.BAK"), "old headers");
    host.SetFile(PathOf("MB001.BAK"), "old texts");
  }
  // Numbered from the next operation of the host.
  int StepNumber(const Operation& step) {
    faults.ResetOperations();
    return OperationNumberOf(step.kind, step.path, [](State& probe) { PackBoard(probe); });
  }
  // Runs the pack expecting it to end the run with the code at the pack's location.
  void ExpectFatal(int code) {
    try {
      PackBoard(state);
      ADD_FAILURE() << "the pack went on";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.code, code);
      EXPECT_EQ(error.location, 100);
    }
  }
  void ExpectBoardAsBefore() {
    const BoardImage after = GetBoard(host, kDir, 1);
    EXPECT_EQ(after.headers, before.headers);
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(host.OpenFileCount(), 0);
  }
  BoardImage before;
};

struct BackupFault {
  Operation step;
  int code;
  const char* headerBackupLeft;  // nullptr: none
  const char* textBackupLeft;
};

class BackupFaultTest : public PackFaultTest, public ::testing::WithParamInterface<BackupFault> {};

TEST_P(BackupFaultTest, BoardStaysAsItWas) {
  const BackupFault& fault = GetParam();
  PutStaleBackups();
  faults.FailOperation(StepNumber(fault.step), fault.code);

  ExpectFatal(fault.code);

  ExpectBoardAsBefore();
  const std::pair<const char*, const char*> backups[] = {{"MD001.BAK", fault.headerBackupLeft},
                                                         {"MB001.BAK", fault.textBackupLeft}};
  for (auto [name, left] : backups) EXPECT_EQ(FileAt(name), left ? left : "<none>") << name;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BackupFaultTest,
    ::testing::Values(
        // 70 ends the run in the trap; 75 and 58 pass the trap but must stop the pack as well.
        BackupFault{{OpKind::kRemove, "C:\\MSGS\\MD001.BAK"}, 70, "old headers", "old texts"},
        BackupFault{{OpKind::kRemove, "C:\\MSGS\\MD001.BAK"}, 75, "old headers", "old texts"},
        BackupFault{{OpKind::kRemove, "C:\\MSGS\\MB001.BAK"}, 75, nullptr, "old texts"},
        BackupFault{{OpKind::kRename, "C:\\MSGS\\MDATA.001"}, 58, nullptr, nullptr},
        BackupFault{{OpKind::kRename, "C:\\MSGS\\MBASE.001"}, 75, nullptr, nullptr},
        BackupFault{{OpKind::kRename, "C:\\MSGS\\MBASE.001"}, 57, nullptr, nullptr}),
    [](const auto& info) {
      std::string name;
      for (char c : ToString(info.param.step)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name + "_" + std::to_string(info.param.code);
    });

TEST_F(PackFaultTest, FailureWhileRebuildingPutsTheBoardBack) {
  const std::pair<Operation, int> cases[] = {
      {{OpKind::kOpen, "C:\\MSGS\\MDATA.001"}, 67}, {{OpKind::kRead, ""}, 57}, {{OpKind::kWrite, ""}, 61},
      {{OpKind::kSync, ""}, 57},                      {{OpKind::kSyncDirectory, ""}, 57},
  };
  for (const auto& [step, code] : cases) {
    SCOPED_TRACE(ToString(step));
    PutStaleBackups();
    faults.FailOperation(StepNumber(step), code);

    ExpectFatal(code);

    ExpectBoardAsBefore();
    EXPECT_FALSE(Has("MD001.BAK"));
    EXPECT_FALSE(Has("MB001.BAK"));
    faults.FailOperation(0, 0);
  }
}

TEST_F(PackFaultTest, StopSignalWhileRebuildingPutsTheBoardBack) {
  faults.InterruptAtOperation(StepNumber({OpKind::kRead, ""}), SIGTERM);
  try {
    PackBoard(state);
    ADD_FAILURE() << "the pack went on";
  } catch (const Interrupted& stop) {
    EXPECT_EQ(stop.signal, SIGTERM);
  }
  ExpectBoardAsBefore();
  EXPECT_FALSE(Has("MD001.BAK"));
}

TEST_F(PackFaultTest, FilesAreOnStableStorageBeforeThePackReturns) {
  faults.ResetOperations();
  PackBoard(state);
  const std::vector<Operation>& log = faults.Operations();
  std::vector<std::size_t> syncs;
  std::size_t directorySync = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].kind == OpKind::kSync) syncs.push_back(i);
    if (log[i] == Operation{OpKind::kSyncDirectory, "C:\\MSGS\\MDATA.001"}) directorySync = i;
  }
  ASSERT_EQ(syncs.size(), 2u);
  ASSERT_GT(directorySync, syncs[1]);
  // Nothing is written to a file after it was put on stable storage.
  for (std::size_t sync : syncs) {
    const Operation write{OpKind::kWrite, log[sync].path};
    for (std::size_t i = sync; i < log.size(); ++i) EXPECT_NE(log[i], write);
  }
  EXPECT_EQ(GetBoard(host, kDir, 1).texts, "aaaccccc");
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
  PackBoard(state);
  EXPECT_EQ(state.oldMsgCount, 32767);
  EXPECT_EQ(state.newMsgCount, 0);
  EXPECT_EQ(host.Console(), "");

  const std::string oversized = records + std::string(89, '\0');
  host.SetFile(PathOf("MData.001"), oversized);
  host.SetFile(PathOf("MBase.001"), "x");
  host.RemoveFileNow(PathOf("MD001.BAK"));
  host.RemoveFileNow(PathOf("MB001.BAK"));
  state.boardPacked = 0;
  PackBoard(state);

  const std::string report = "Board #1 [C:\\MSGS\\] holds 32768 msgs, more than 32767: not packed";
  EXPECT_EQ(host.Console(), " \n" + report + "\n");
  EXPECT_EQ(Log(), LogLine(report));
  EXPECT_EQ(FileAt("MData.001"), oversized);
  EXPECT_EQ(FileAt("MBase.001"), "x");
  EXPECT_FALSE(Has("MD001.BAK"));
  EXPECT_FALSE(Has("MB001.BAK"));
  EXPECT_EQ(state.boardPacked, 0);
}

}  // namespace
}  // namespace tidemark::testing
