// The undo records of a batch, written from one read of a large user file:
// every pointer must come back exactly, only those a restore cannot derive
// take room, and the bytes are those of a record that looks at every user's
// pointer in turn.
#include "msgbase/undo_keeping.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "msgbase/board_files.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

// Enough users and boards that the kept pointers are written out in several
// pieces while the user file is read in several chunks.
constexpr int kUsers = 30000;
constexpr int16_t kBoards = 60;
constexpr int16_t kMessages = 200;

// Pointers on survivors, on dropped messages, beyond the last, 0 and negative.
int16_t PointerOf(uint32_t user, int board) {
  return static_cast<int16_t>(user % 97 == 0 ? -static_cast<int>(user % 5) : (user * 7 + board) % (kMessages + 20));
}

// The record with the kept pointers of a writer that asks Derives of every
// user's pointer, given what the swap made of it.
std::string ReferenceBytes(UndoRecord record, const std::function<int16_t(uint32_t, int16_t)>& swappedOf) {
  record.keptPointers.clear();
  for (uint32_t user = 0; user < record.users; ++user) {
    const int16_t former = PointerOf(user, record.board);
    const int16_t swapped = swappedOf(user, former);
    if (!record.Derives(former, swapped)) record.keptPointers.push_back({user, former, swapped});
  }
  return record.EncodeTo();
}

class UndoKeepingTest : public BoardTest {
 protected:
  UndoKeepingTest() {
    std::string users;
    users.reserve(std::size_t{kUsers} * kLumaUserFile.recordLength);
    for (uint32_t user = 0; user < kUsers; ++user) {
      std::vector<std::pair<int, int16_t>> lastRead;
      for (int board = 1; board <= kBoards; ++board) lastRead.emplace_back(board, PointerOf(user, board));
      users += UserRecord(kLumaUserFile.recordLength, lastRead);
    }
    host.SetFile(PathOf(kLumaUserFile.name), users);
  }

  UserFile Users() const { return UserFile{PathOf(kLumaUserFile.name), kLumaUserFile}; }
  std::string RecordFile(int16_t board) const { return host.GetFile(NewUndoRecordName(kDir, board)).value_or(""); }
};

TEST_F(UndoKeepingTest, APacksRecordsKeepWhatCannotBeDerivedAndGiveEveryPointerBack) {
  // Each board drops every third message and a run of its own at the start;
  // every tenth drops nothing, so that its pointers beyond the last stay as they are.
  std::vector<JournalEntry> entries(kBoards);
  std::vector<PackUndo> packs;
  for (int16_t board = 1; board <= kBoards; ++board) {
    JournalEntry& entry = entries[board - 1];
    entry.board = board;
    entry.formerHeader = {static_cast<uint64_t>(board), 11, 12};
    entry.newText = {static_cast<uint64_t>(board), 21, 22};
    entry.renumbering = Renumbering(kMessages);
    for (int16_t r = 1; r <= kMessages; ++r) {
      if (board % 10 == 0 || (r > board % 5 + 1 && r % 3 != 0)) entry.renumbering.Keep(r);
    }
    Renumbering marked(kMessages);
    marked.Keep(static_cast<int16_t>(board));
    packs.push_back({&entry, marked});
  }
  WriteUndoRecords(state, kDir, Users(), packs, false);

  for (const PackUndo& pack : packs) {
    const JournalEntry& entry = *pack.entry;
    const std::string bytes = RecordFile(entry.board);
    UndoRecord expected;
    expected.board = entry.board;
    expected.formerHeader = entry.formerHeader;
    expected.liveText = entry.newText;
    expected.kept = entry.renumbering;
    expected.placed = Renumbering(entry.renumbering.newCount());
    for (int16_t r = 1; r <= entry.renumbering.newCount(); ++r) expected.placed.Keep(r);
    expected.marked = pack.marked;
    expected.userRecordLength = static_cast<uint32_t>(kLumaUserFile.recordLength);
    expected.users = kUsers;
    ASSERT_EQ(bytes, ReferenceBytes(expected, [&](uint32_t, int16_t former) { return expected.Swapped(former); }))
        << "board " << entry.board;

    const std::optional<UndoRecord> record = DecodeUndoRecord(bytes);
    ASSERT_TRUE(record) << "board " << entry.board;
    const PointerRestore restore(*record, entry.renumbering.newCount());
    std::size_t underivable = 0;
    for (uint32_t user = 0; user < kUsers; ++user) {
      const int16_t former = PointerOf(user, entry.board);
      if (!entry.renumbering.RoundTrips(former)) ++underivable;
      ASSERT_EQ(restore(user, record->Swapped(former)), former) << "board " << entry.board << ", user " << user;
    }
    EXPECT_EQ(record->keptPointers.size(), underivable) << "board " << entry.board;
    // A few bytes for each of them: the users' gaps are small, the pointers under 16384.
    EXPECT_LE(bytes.size(), record->EncodeHead().size() + 4 + 3 * underivable) << "board " << entry.board;
  }
}

TEST_F(UndoKeepingTest, ARestoresRecordKeepsWhatItsOwnRestoreCannotDerive) {
  // The restore of a board whose pack dropped its first ten and every fourth message.
  UndoRecord packed;
  packed.board = 7;
  packed.kept = Renumbering(kMessages);
  for (int16_t r = 11; r <= kMessages; ++r) {
    if (r % 4 != 0) packed.kept.Keep(r);
  }
  packed.placed = Renumbering(packed.kept.newCount());
  for (int16_t r = 1; r <= packed.kept.newCount(); ++r) packed.placed.Keep(r);
  const PointerRestore restore(packed, packed.kept.newCount());

  // What undoes it: the restored board's records, all from the live ones but those dropped.
  UndoRecord own;
  own.board = packed.board;
  own.liveHeader = {3, 4, 5};
  own.kept = Renumbering(packed.kept.newCount());
  for (int16_t r = 1; r <= packed.kept.newCount(); ++r) own.kept.Keep(r);
  own.placed = Renumbering(restore.restoredCount());
  for (int16_t r = 1; r <= restore.restoredCount(); ++r) {
    if (packed.kept.Kept(r)) own.placed.Keep(r);
  }
  WriteRestoreUndoRecord(state, kDir, Users(), own, restore);

  UndoRecord expected = own;
  expected.swapStored = true;
  expected.userRecordLength = static_cast<uint32_t>(kLumaUserFile.recordLength);
  expected.users = kUsers;
  const std::string bytes = RecordFile(own.board);
  ASSERT_EQ(bytes, ReferenceBytes(expected, [&](uint32_t user, int16_t former) { return restore(user, former); }));
  const std::optional<UndoRecord> record = DecodeUndoRecord(bytes);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->keptPointers.empty());
  const PointerRestore undo(*record, restore.restoredCount());
  for (uint32_t user = 0; user < kUsers; ++user) {
    const int16_t former = PointerOf(user, own.board);
    ASSERT_EQ(undo(user, restore(user, former)), former) << "user " << user;
  }
}

}  // namespace
}  // namespace tidemark::testing
