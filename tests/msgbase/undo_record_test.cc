// The undo record as stored, and where a restore takes last-read pointers.
#include "msgbase/undo_record.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tidemark::testing {
namespace {

Renumbering Keeping(int16_t count, std::initializer_list<int16_t> kept) {
  Renumbering renumbering(count);
  for (int16_t r : kept) renumbering.Keep(r);
  return renumbering;
}

// Former records 1, 3 and 5 of five reached the live records 1, 2 and 4;
// live records 3 and 5 came from elsewhere (a restore undone puts them away).
UndoRecord Sample() {
  UndoRecord record;
  record.board = 12;
  record.formerHeader = {885, 17, 3};
  record.liveText = {40, 18, 4};
  record.kept = Keeping(5, {1, 3, 5});
  record.placed = Keeping(5, {1, 2, 4});
  record.marked = Keeping(5, {2});
  record.userRecordLength = 559;
  record.formerPointers = {4, 0};
  record.swappedPointers = {2, 4};
  return record;
}

TEST(UndoRecordTest, ReadsBackOnlyWhole) {
  const std::string bytes = Sample().EncodeTo();
  const std::optional<UndoRecord> decoded = DecodeUndoRecord(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->EncodeTo(), bytes);
  // A record cut short or torn anywhere is never taken for one.
  for (std::size_t size = 0; size < bytes.size(); ++size) EXPECT_FALSE(DecodeUndoRecord(bytes.substr(0, size))) << size;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string torn = bytes;
    torn[at] ^= 0x01;
    EXPECT_FALSE(DecodeUndoRecord(torn)) << at;
  }
}

TEST(PointerRestoreTest, MapsEachPointerBack) {
  // Two records were added since: the board holds 7, the restored one will hold 5 + 2.
  const PointerRestore restore(Sample(), 7);
  EXPECT_EQ(restore.restoredCount(), 7);
  struct Case {
    std::size_t user;
    int16_t pointer;
    int16_t restored;
  };
  const Case cases[] = {
      {0, 2, 4},    // still what the swap made of it: the former value exactly
      {1, 4, 0},    // the same for a former 0
      {0, 3, 3},    // read on to a record put away: the former number of the one before it
      {1, 1, 1},    // read back to live 1, former 1
      {0, 4, 5},    // live 4 came from former 5
      {5, 5, 5},    // a user added since, at a record put away
      {5, 6, 6},    // records added since follow the former ones
      {5, 7, 7},
      {5, 9, 7},    // beyond the last: read everything
      {1, 0, 0},    // 0 and negative pointers stay
      {0, -3, -3},
  };
  for (const Case& c : cases) EXPECT_EQ(restore(c.user, c.pointer), c.restored) << c.user << " at " << c.pointer;
}

TEST(PointerRestoreTest, APacksSwappedPointersFollowItsRenumbering) {
  UndoRecord record;
  record.kept = Keeping(4, {2, 4});
  record.placed = Keeping(2, {1, 2});
  record.formerPointers = {1, 3, 4, 9};  // the pack made them 0, 1, 2, 2
  const PointerRestore restore(record, 2);
  const int16_t swapped[] = {0, 1, 2, 2};
  const int16_t former[] = {1, 3, 4, 9};
  for (std::size_t user = 0; user < 4; ++user) EXPECT_EQ(restore(user, swapped[user]), former[user]) << user;
  // Any other value is read as a pointer of the packed board.
  EXPECT_EQ(restore(0, 1), 2);
  EXPECT_EQ(restore(3, 1), 2);
}

}  // namespace
}  // namespace tidemark::testing
