// The undo record as stored, which pointers it keeps, and where a restore
// takes last-read pointers.
#include "msgbase/undo_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace tidemark::testing {
namespace {

Renumbering Keeping(int16_t count, std::initializer_list<int16_t> kept) {
  Renumbering renumbering(count);
  for (int16_t r : kept) renumbering.Keep(r);
  return renumbering;
}

Renumbering KeepingAll(int16_t count) {
  Renumbering renumbering(count);
  for (int16_t r = 1; r <= count; ++r) renumbering.Keep(r);
  return renumbering;
}

// A pack's record over this renumbering, without users.
UndoRecord PackRecord(const Renumbering& kept) {
  UndoRecord record;
  record.kept = kept;
  record.placed = KeepingAll(kept.newCount());
  return record;
}

// Keeps the pointers of users 0, 1, ... that went from formers[u] to
// swapped(u, formers[u]) as the record's writer does: those it cannot derive.
void KeepPointers(UndoRecord& record, const std::vector<int16_t>& formers,
                  const std::function<int16_t(uint32_t, int16_t)>& swapped) {
  record.users = static_cast<uint32_t>(formers.size());
  for (uint32_t user = 0; user < record.users; ++user) {
    const int16_t former = formers[user];
    const int16_t after = swapped(user, former);
    if (!record.Derives(former, after)) record.keptPointers.push_back({user, former, after});
  }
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
  record.swapStored = true;
  // Neither is what a restore derives from the swapped pointer.
  KeepPointers(record, {4, 0}, [](uint32_t user, int16_t) { return user == 0 ? int16_t{2} : int16_t{4}; });
  return record;
}

// A pack's record whose kept pointers take more than a byte each: users far
// apart, pointers far beyond the board's last.
UndoRecord WidePack() {
  UndoRecord record = PackRecord(Keeping(300, {1, 150, 299}));
  record.board = 300;
  record.userRecordLength = 1411;
  record.keptPointers = {{0, 2, 0}, {127, 300, 0}, {128, 32767, 0}, {199999, 151, 0}};
  for (KeptPointer& kept : record.keptPointers) kept.swapped = record.Swapped(kept.former);
  record.users = 200000;
  return record;
}

TEST(UndoRecordTest, ReadsBackOnlyWhole) {
  for (const UndoRecord& record : {Sample(), WidePack()}) {
    const std::string bytes = record.EncodeTo();
    const std::optional<UndoRecord> decoded = DecodeUndoRecord(bytes);
    ASSERT_TRUE(decoded) << record.board;
    EXPECT_EQ(decoded->keptPointers, record.keptPointers) << record.board;
    EXPECT_EQ(decoded->users, record.users);
    EXPECT_EQ(decoded->EncodeTo(), bytes);
    // A record cut short or torn anywhere is never taken for one.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      EXPECT_FALSE(DecodeUndoRecord(bytes.substr(0, size))) << size;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      std::string torn = bytes;
      torn[at] ^= 0x01;
      EXPECT_FALSE(DecodeUndoRecord(torn)) << at;
    }
  }
}

// The kept pointers as the file holds them, between the head and the
// checksum: each user's gap from the one after the last, the former pointer
// and, when stored, the swapped one, seven bits to a byte, low bits first.
TEST(UndoRecordTest, PutsKeptPointersInTheFormOfTheFile) {
  UndoRecord negative = Sample();
  negative.keptPointers = {{5, -1, 3}};
  negative.users = 6;
  const struct {
    const char* name;
    UndoRecord record;
    std::string tail;
  } cases[] = {
      {"a pack's, wide", WidePack(),
       std::string("\x00\x02" "\x7e\xac\x02" "\x00\xff\xff\x01" "\xbe\x99\x0c\x97\x01", 14)},
      {"a restore's, swapped stored", Sample(), std::string("\x00\x04\x02" "\x00\x00\x04", 6)},
      {"a negative pointer", negative, std::string("\x05\xff\xff\x03\x03", 5)},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.record.EncodeTo();
    const std::size_t head = c.record.EncodeHead().size();
    ASSERT_GE(bytes.size(), head + 4) << c.name;
    EXPECT_EQ(bytes.substr(head, bytes.size() - head - 4), c.tail) << c.name;
  }
}

TEST(UndoRecordTest, KeepsOnlyPointersAmongItsUsers) {
  UndoRecord record = WidePack();
  record.users = 199999;  // the last kept pointer's user is not one of them
  EXPECT_FALSE(DecodeUndoRecord(record.EncodeTo()));
  record.users = 200000;
  EXPECT_TRUE(DecodeUndoRecord(record.EncodeTo()));
}

TEST(UndoRecordTest, KeepsAFewBytesPerPointerOffTheSurvivors) {
  // A thousand users, every tenth on a dropped message: only they are kept.
  UndoRecord record = PackRecord(Keeping(200, {1, 3, 5, 7, 9, 11}));
  std::vector<int16_t> formers;
  for (int u = 0; u < 1000; ++u) formers.push_back(static_cast<int16_t>(u % 10 == 0 ? 2 : 3));
  KeepPointers(record, formers, [&](uint32_t, int16_t former) { return record.Swapped(former); });
  EXPECT_EQ(record.keptPointers.size(), 100u);
  EXPECT_LE(record.EncodeTo().size(), record.EncodeHead().size() + 4 + 100 * 3);
}

// Map and its inverse on boards packed every way: a pointer on a survivor,
// 0 or negative comes back; one on a dropped message or beyond the last does
// not, and that is what a pack's undo record keeps.
TEST(RenumberingInverseTest, GivesBackExactlyThePointersOnSurvivors) {
  struct Row {
    int16_t pointer, mapped, back;
  };
  struct Case {
    const char* name;
    Renumbering renumbering;
    std::vector<Row> rows;
    int16_t beyondNew;  // Inverse of newCount + 1
  };
  const Case cases[] = {
      {"dropped at the start", Keeping(5, {3, 4, 5}),
       {{-2, -2, -2}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 3}, {5, 3, 5}, {6, 3, 5}, {900, 3, 5}}, 5},
      {"dropped at the end", Keeping(5, {1, 2, 3}), {{1, 1, 1}, {3, 3, 3}, {4, 3, 3}, {5, 3, 3}, {6, 3, 3}}, 5},
      {"dropped in the middle", Keeping(5, {1, 5}), {{1, 1, 1}, {2, 1, 1}, {4, 1, 1}, {5, 2, 5}, {6, 2, 5}}, 5},
      {"everything dropped", Keeping(4, {}), {{-1, -1, -1}, {0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {5, 0, 0}}, 4},
      {"nothing dropped", KeepingAll(3), {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {4, 3, 3}, {32767, 3, 3}}, 3},
      {"no records", Renumbering(0), {{0, 0, 0}, {1, 0, 0}, {-5, -5, -5}}, 0},
      {"across words", Keeping(200, {64, 65, 128, 129, 200}),
       {{1, 0, 0}, {64, 1, 64}, {65, 2, 65}, {127, 2, 65}, {128, 3, 128}, {129, 4, 129}, {199, 4, 129},
        {200, 5, 200}, {201, 5, 200}},
       200},
  };
  for (const Case& c : cases) {
    const Renumbering& renumbering = c.renumbering;
    for (const Row& row : c.rows) {
      EXPECT_EQ(renumbering.Map(row.pointer), row.mapped) << c.name << " at " << row.pointer;
      EXPECT_EQ(renumbering.Inverse(row.mapped), row.back) << c.name << " at " << row.pointer;
    }
    EXPECT_EQ(renumbering.Inverse(static_cast<int16_t>(renumbering.newCount() + 1)), c.beyondNew) << c.name;

    const UndoRecord record = PackRecord(renumbering);
    std::vector<int16_t> formers;
    for (int p = -3; p <= renumbering.oldCount() + 3; ++p) formers.push_back(static_cast<int16_t>(p));
    for (int16_t p : formers) {
      const bool roundTrips = renumbering.Inverse(renumbering.Map(p)) == p;
      EXPECT_EQ(renumbering.RoundTrips(p), roundTrips) << c.name << " at " << p;
      // What the writer of a pack's record asks instead of Derives.
      EXPECT_EQ(record.Derives(p, record.Swapped(p)), roundTrips) << c.name << " at " << p;
    }
    // Every user who did not read since gets the former pointer back exactly.
    UndoRecord kept = record;
    KeepPointers(kept, formers, [&](uint32_t, int16_t former) { return record.Swapped(former); });
    const PointerRestore restore(*DecodeUndoRecord(kept.EncodeTo()), renumbering.newCount());
    for (uint32_t user = 0; user < formers.size(); ++user) {
      EXPECT_EQ(restore(user, record.Swapped(formers[user])), formers[user]) << c.name << " at " << formers[user];
    }
  }
}

TEST(RenumberingInverseTest, FindsEverySurvivorAcrossWords) {
  // Records 1 to 130 with every third one dropped, across three words of bits.
  Renumbering renumbering(130);
  std::vector<int16_t> survivors;
  for (int16_t r = 1; r <= 130; ++r) {
    if (r % 3 == 0) continue;
    renumbering.Keep(r);
    survivors.push_back(r);
  }
  for (std::size_t q = 0; q < survivors.size(); ++q) {
    ASSERT_EQ(renumbering.Inverse(static_cast<int16_t>(q + 1)), survivors[q]) << q + 1;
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

TEST(PointerRestoreTest, ARestoresOwnRecordGivesBackWhatItTook) {
  // Whatever a restore made of each pointer (on a record put away, beyond
  // the board, negative), undoing it gives back the pointer it took.
  UndoRecord record = Sample();
  record.keptPointers.clear();
  const int16_t taken[] = {-4, -1, 0, 1, 2, 3, 4, 5, 6, 9, 2, 3, 5, 1};
  const int16_t made[] = {-4, 3, 0, 1, 1, 2, 3, 5, 9, 9, 4, -1, 4, 0};
  const std::vector<int16_t> formers(std::begin(taken), std::end(taken));
  KeepPointers(record, formers, [&](uint32_t user, int16_t) { return made[user]; });
  EXPECT_LT(record.keptPointers.size(), formers.size());
  const PointerRestore restore(*DecodeUndoRecord(record.EncodeTo()), 5);
  for (uint32_t user = 0; user < formers.size(); ++user) EXPECT_EQ(restore(user, made[user]), taken[user]) << user;
}

TEST(PointerRestoreTest, APacksSwappedPointersFollowItsRenumbering) {
  UndoRecord record = PackRecord(Keeping(4, {2, 4}));
  KeepPointers(record, {1, 3, 4, 9}, [&](uint32_t, int16_t former) { return record.Swapped(former); });
  ASSERT_EQ(record.keptPointers.size(), 3u);  // the one on a survivor follows from it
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
