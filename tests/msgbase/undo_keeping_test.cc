// The undo records of a batch, written from one read of a large user file:
// every pointer must come back exactly, and only those a restore cannot
// derive take room.
#include "msgbase/undo_keeping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/board_files.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

class UndoKeepingTest : public BoardTest {};

TEST_F(UndoKeepingTest, EveryBoardsPointersComeBackFromARecordOfWhatCannotBeDerived) {
  // Enough users and boards that the kept pointers are written out in
  // several pieces while the user file is read in several chunks.
  constexpr int kUsers = 30000;
  constexpr int16_t kBoards = 60;
  constexpr int16_t kMessages = 200;
  const auto pointerOf = [](int user, int board) {
    return static_cast<int16_t>(user % 97 == 0 ? -(user % 5) : (user * 7 + board) % (kMessages + 20));
  };
  std::string users;
  users.reserve(std::size_t{kUsers} * kLumaUserFile.recordLength);
  for (int user = 0; user < kUsers; ++user) {
    std::vector<std::pair<int, int16_t>> lastRead;
    for (int board = 1; board <= kBoards; ++board) lastRead.emplace_back(board, pointerOf(user, board));
    users += UserRecord(kLumaUserFile.recordLength, lastRead);
  }
  host.SetFile(PathOf(kLumaUserFile.name), users);

  // Each board drops every third message and a run of its own at the start.
  std::vector<JournalEntry> entries(kBoards);
  std::vector<PackUndo> packs;
  for (int16_t board = 1; board <= kBoards; ++board) {
    JournalEntry& entry = entries[board - 1];
    entry.board = board;
    entry.renumbering = Renumbering(kMessages);
    for (int16_t r = static_cast<int16_t>(board % 5 + 1); r <= kMessages; ++r) {
      if (r % 3 != 0) entry.renumbering.Keep(r);
    }
    packs.push_back({&entry, Renumbering(kMessages)});
  }
  WriteUndoRecords(state, kDir, UserFile{PathOf(kLumaUserFile.name), kLumaUserFile}, packs, false);

  for (const JournalEntry& entry : entries) {
    const std::string bytes = host.GetFile(NewUndoRecordName(kDir, entry.board)).value_or("");
    const std::optional<UndoRecord> record = DecodeUndoRecord(bytes);
    ASSERT_TRUE(record) << "board " << entry.board;
    ASSERT_EQ(record->users, static_cast<uint32_t>(kUsers));
    const PointerRestore restore(*record, entry.renumbering.newCount());
    std::size_t underivable = 0;
    for (int user = 0; user < kUsers; ++user) {
      const int16_t former = pointerOf(user, entry.board);
      if (!entry.renumbering.RoundTrips(former)) ++underivable;
      ASSERT_EQ(restore(static_cast<std::size_t>(user), entry.renumbering.Map(former)), former)
          << "board " << entry.board << ", user " << user;
    }
    EXPECT_EQ(record->keptPointers.size(), underivable) << "board " << entry.board;
    // A few bytes for each of them: the users' gaps are small, the pointers under 16384.
    EXPECT_LE(bytes.size(), record->EncodeHead().size() + 4 + 3 * underivable) << "board " << entry.board;
  }
}

}  // namespace
}  // namespace tidemark::testing
