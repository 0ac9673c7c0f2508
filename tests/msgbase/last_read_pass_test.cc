// The user-file pass: the rules for a pointer and the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/file_system_wrapper.h"
#include "msgbase/last_read_pass.h"
#include "msgbase/pack_batch.h"
#include "msgbase/window_renumbering.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

constexpr char kShownMarker[] = "/LMR\x1d\x1d\x1d\x1d    \x1d\x1d\x1d\x1d";

class LastReadPassTest : public BoardTest {
 protected:
  // The board packed from 10 to 7 messages, old messages 3, 6 and 9 deleted.
  void PackTenToSeven(int16_t board = 5) {
    packedBoard = board;
    std::vector<TestMessage> messages = SampleMessages(10);
    for (int deleted : {3, 6, 9}) messages[deleted - 1].flags = 1;
    PutBoard(host, kDir, board, BuildBoard(messages));
    Pack();
  }
};

TEST_F(LastReadPassTest, FollowsTheRenumberingOfThePack) {
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 6}, {4, 6}}) + UserRecord(559, {{5, 9}}) +
                                           UserRecord(559, {{5, 10}, {213, 10}}) + UserRecord(559, {{0, 3}}));

  PackTenToSeven();

  const std::string users = FileAt("LUMAUser.Log");
  EXPECT_EQ(LastReadOf(users, 559, 1, 5), 4);
  EXPECT_EQ(LastReadOf(users, 559, 2, 5), 6);
  EXPECT_EQ(LastReadOf(users, 559, 3, 5), 7);
  EXPECT_EQ(LastReadOf(users, 559, 4, 5), 0);
  // Other boards' entries and every byte outside the table are kept.
  EXPECT_EQ(users.substr(0, 131), UserRecord(559, {}).substr(0, 131));
  EXPECT_EQ(LastReadOf(users, 559, 1, 4), 6);
  EXPECT_EQ(LastReadOf(users, 559, 3, 213), 10);
  EXPECT_EQ(users.substr(3 * 559), UserRecord(559, {{0, 3}}));
  EXPECT_EQ(host.Console(), kShownMarker);
}

TEST_F(LastReadPassTest, FernUserLogOnlyWithoutLumaUserLog) {
  const std::string fern = UserRecord(1411, {{5, 9}, {639, 1}});
  host.SetFile(PathOf("FernUser.Log"), fern);
  PackTenToSeven();
  EXPECT_EQ(LastReadOf(FileAt("FernUser.Log"), 1411, 1, 5), 6);
  EXPECT_EQ(LastReadOf(FileAt("FernUser.Log"), 1411, 1, 639), 1);

  host.SetFile(PathOf("FernUser.Log"), fern);
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 9}}));
  PackTenToSeven();
  EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 5), 6);
  EXPECT_EQ(FileAt("FernUser.Log"), fern);
}

TEST_F(LastReadPassTest, PointersTheMapDoesNotCover) {
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 11}}) + UserRecord(559, {{5, 30000}}) +
                                           UserRecord(559, {{5, -4}}));
  PackTenToSeven();
  const std::string users = FileAt("LUMAUser.Log");
  EXPECT_EQ(LastReadOf(users, 559, 1, 5), 7);
  EXPECT_EQ(LastReadOf(users, 559, 2, 5), 7);
  EXPECT_EQ(LastReadOf(users, 559, 3, 5), -4);
}

TEST_F(LastReadPassTest, BoardBeyondLumaTableSkipsTheUserFiles) {
  const std::string luma = UserRecord(559, {{213, 9}});
  const std::string fern = UserRecord(1411, {{214, 9}});
  host.SetFile(PathOf("LUMAUser.Log"), luma);
  host.SetFile(PathOf("FernUser.Log"), fern);
  PackTenToSeven(214);

  EXPECT_EQ(FileAt("LUMAUser.Log"), luma);
  EXPECT_EQ(FileAt("FernUser.Log"), fern);
  EXPECT_EQ(host.Console(), "");
}

TEST_F(LastReadPassTest, PartialLastRecordIsCopiedNotExtended) {
  const std::string partial = UserRecord(559, {{5, 9}}).substr(0, 140);
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 9}}) + partial);
  PackTenToSeven();
  const std::string users = FileAt("LUMAUser.Log");
  EXPECT_EQ(users.size(), 559u + 140u);
  EXPECT_EQ(LastReadOf(users, 559, 1, 5), 6);
  EXPECT_EQ(users.substr(559), partial);
}

TEST_F(LastReadPassTest, EmptyOrAbsentUserFileAndQuietRun) {
  PackTenToSeven();
  EXPECT_EQ(host.Console(), "");

  host.SetFile(PathOf("LUMAUser.Log"), "");
  PackTenToSeven();
  EXPECT_EQ(host.Console(), kShownMarker);
  EXPECT_EQ(FileAt("LUMAUser.Log"), "");

  host.ClearConsole();
  state.quiet = 1;
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 9}}));
  PackTenToSeven();
  EXPECT_EQ(host.Console(), "");
  EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 5), 6);
}

// The board system keeps the user file open all night. At the pass's first
// write to it, a user moves on a board the run does not pack (in the record
// being written and in another) and a new user's record is appended: all of it
// stays, and the new record is not renumbered.
class BoardSystemWritesDuringThePass : public FileSystemWrapper {
 public:
  BoardSystemWritesDuringThePass(FakeHost& host, std::string userFile)
      : FileSystemWrapper(host), host_(host), userFile_(std::move(userFile)) {}
  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override {
    const int code = FileSystemWrapper::Open(path, mode, handle);
    if (code == dos::kOk && NormalisedDosPath(path) == NormalisedDosPath(userFile_)) users_ = handle;
    return code;
  }
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override {
    if (handle == users_ && !wrote_) {
      wrote_ = true;
      std::string bytes = *host_.GetFile(userFile_);
      bytes[kLastReadOffset + 2 * 4] = 42;            // record 1, board 4
      bytes[2 * 559 + kLastReadOffset + 2 * 4] = 43;  // record 3, board 4
      host_.SetFile(userFile_, bytes + UserRecord(559, {{5, 9}}, 'n'));
    }
    return FileSystemWrapper::Write(handle, offset, data, size);
  }

 private:
  FakeHost& host_;
  std::string userFile_;
  FileHandle users_ = -1;
  bool wrote_ = false;
};

TEST_F(LastReadPassTest, WhatTheBoardSystemWritesDuringThePassStays) {
  host.SetFile(PathOf("LUMAUser.Log"),
               UserRecord(559, {{5, 6}, {4, 6}}) + UserRecord(559, {{5, 9}}) + UserRecord(559, {{5, 10}, {4, 1}}));
  std::vector<TestMessage> messages = SampleMessages(10);
  for (int deleted : {3, 6, 9}) messages[deleted - 1].flags = 1;
  PutBoard(host, kDir, 5, BuildBoard(messages));
  BoardSystemWritesDuringThePass writer(host, PathOf("LUMAUser.Log"));
  State run(WithFiles(host, writer));
  PackRequest request;
  request.board = 5;
  request.path = kDir;
  ASSERT_TRUE(PackBoard(run, request).packed());

  const std::string users = FileAt("LUMAUser.Log");
  ASSERT_EQ(users.size(), 4u * 559u);
  EXPECT_EQ(LastReadOf(users, 559, 1, 5), 4);
  EXPECT_EQ(LastReadOf(users, 559, 2, 5), 6);
  EXPECT_EQ(LastReadOf(users, 559, 3, 5), 7);
  EXPECT_EQ(LastReadOf(users, 559, 1, 4), 42);
  EXPECT_EQ(LastReadOf(users, 559, 3, 4), 43);
  EXPECT_EQ(users.substr(3 * 559), UserRecord(559, {{5, 9}}, 'n'));
}

// Through a symbolic link the pass writes the file the link leads to: the
// link stays a link (a replacement would have made it a plain file).
TEST_F(LastReadPassTest, AUserFileThatIsALinkStaysALink) {
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 9}}));
  host.SetSymlink(PathOf("LUMAUser.Log"), true);
  PackTenToSeven();
  EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 5), 6);
  FileStat stat;
  ASSERT_EQ(StatOf(host, PathOf("LUMAUser.Log"), stat), dos::kOk);
  EXPECT_TRUE(stat.symlink);
}

// A pass over many boards looks pointers up in one table while the boards'
// tables fit their budget and in the renumberings' bits beyond it; both must
// agree with the renumbering everywhere, in every lane of the window, and
// keep a pointer the file no longer holds at its old value, a negative one
// and those of the boards between as the file holds them.
TEST(WindowRenumberingTest, TableAndBitsGiveTheSameNewPointers) {
  // 28 pointers: whole vectors of them and a tail, boards 4 to 11 between.
  const std::vector<int16_t> boards = {3, 12, 13, 20, 30};
  std::vector<JournalEntry> entries(boards.size());
  std::vector<const JournalEntry*> batch;
  for (std::size_t b = 0; b < boards.size(); ++b) {
    entries[b].board = boards[b];
    const auto count = static_cast<int16_t>(300 - 40 * b);
    entries[b].renumbering = Renumbering(count);
    for (int16_t r = 1; r <= count; ++r) {
      if (r % 7 != static_cast<int16_t>(b) && r % 64 != 0) entries[b].renumbering.Keep(r);
    }
    batch.push_back(&entries[b]);
  }
  const auto slotOf = [&](std::size_t b) { return static_cast<std::size_t>(boards[b] - boards.front()); };
  // All tabled, the first two only, none.
  for (const std::size_t budget : {kPointerTableBytes, std::size_t{2 * (302 + 262)}, std::size_t{0}}) {
    const WindowRenumbering window(batch, budget);
    ASSERT_EQ(window.offset(), kLastReadOffset + 6);
    ASSERT_EQ(window.length(), 56u);
    for (int p = -3; p <= 305; ++p) {
      const auto pointer = static_cast<int16_t>(p);
      std::vector<int16_t> old(28, pointer);
      std::vector<int16_t> found = old;
      found[slotOf(2)] = static_cast<int16_t>(p + 1);  // moved by the board system since
      std::vector<int16_t> now(28, 7777);
      window.Apply(0, reinterpret_cast<const uint8_t*>(old.data()), reinterpret_cast<const uint8_t*>(found.data()),
                   reinterpret_cast<uint8_t*>(now.data()));
      std::vector<int16_t> expected = found;
      for (std::size_t b : {0, 1, 3, 4}) expected[slotOf(b)] = entries[b].renumbering.Map(pointer);
      ASSERT_EQ(now, expected) << "budget " << budget << ", pointer " << p;
    }
  }
}

}  // namespace
}  // namespace tidemark::testing
