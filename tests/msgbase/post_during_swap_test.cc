// The board system posts while a pack swaps the board in: just before each
// rename or link of the swap. The post must end up on the live board, every
// survivor too, and no file of the pack's own may stay.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "host/file_system_wrapper.h"
#include "tests/msgbase/board_fixture.h"
#include "tests/support/board_contents.h"

namespace tidemark::testing {
namespace {

constexpr char kPostText[] = "posted-during-the-swap";

// Calls `before` once, just before the first call of the chosen kind on the chosen file.
class PostingHost : public FileSystemWrapper {
 public:
  PostingHost(FileSystem& target, OpKind kind, std::string path, std::function<void()> before)
      : FileSystemWrapper(target), kind_(kind), path_(NormalisedDosPath(path)), before_(std::move(before)) {}
  bool posted() const { return posted_; }

 private:
  int Before(OpKind kind, std::string_view path, FileHandle) override {
    if (posted_ || kind != kind_ || NormalisedDosPath(path) != path_) return dos::kOk;
    posted_ = true;
    before_();
    return dos::kOk;
  }
  OpKind kind_;
  std::string path_;
  std::function<void()> before_;
  bool posted_ = false;
};

TestMessage Posted() {
  TestMessage post;
  post.from = "Night Poster";
  post.text = kPostText;
  return post;
}

// A record at the end of the header file, its text at the end of the text file; a live file
// that is missing is made anew.
void Post(FakeHost& disk) {
  const std::string texts = disk.GetFile(TextPath(kDir, 1)).value_or("");
  const MsgHeader header = MakeHeader(Posted(), 4, static_cast<int32_t>(texts.size() + 1));
  disk.SetFile(HeaderPath(kDir, 1), disk.GetFile(HeaderPath(kDir, 1)).value_or("") +
                                        std::string(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize));
  disk.SetFile(TextPath(kDir, 1), texts + kPostText);
}

class PostDuringSwapTest : public BoardTest {};

TEST_F(PostDuringSwapTest, ThePostIsCarriedIntoTheNewBoard) {
  const BoardImage former = PutBoardWithOneDeleted();
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{1, 3}}));
  const MsgHeader postHeader = MakeHeader(Posted(), 4, 1);
  const MessageIdentity post = *ContentsOf(BoardImage{
      std::string(reinterpret_cast<const char*>(postHeader.bytes.data()), kHeaderSize), kPostText}).messages.begin();
  std::multiset<MessageIdentity> formerWithPost = ContentsOf(former).messages;
  formerWithPost.insert(post);
  std::multiset<MessageIdentity> packedWithPost = ContentsOf(ExpectedBoard(SampleMessages(3), {1, 3})).messages;
  packedWithPost.insert(post);

  struct Row {
    bool linksRefused;
    OpKind kind;
    const char* file;
  };
  const Row rows[] = {
      {false, OpKind::kLink, "MDATA.001"},     {false, OpKind::kLink, "MBASE.001"},
      {false, OpKind::kReplace, "MDNEW.001"},  {false, OpKind::kReplace, "MBNEW.001"},
      {true, OpKind::kRename, "MDATA.001"},    {true, OpKind::kRename, "MBASE.001"},
      {true, OpKind::kRename, "MDNEW.001"},    {true, OpKind::kRename, "MBNEW.001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.linksRefused ? "links refused, " : "") + "post before " +
                 ToString({row.kind, row.file}));
    FakeHost disk = host;
    disk.SetLinksRefused(row.linksRefused);
    PostingHost posting(disk, row.kind, PathOf(row.file), [&] { Post(disk); });
    State run(WithFiles(disk, posting));
    run.logFileName = kLogFile;
    PackRequest request;
    request.board = 1;
    request.path = kDir;
    const PackResult result = PackBoard(run, request);
    ASSERT_TRUE(posting.posted());

    const BoardContents live = ContentsOf(GetBoard(disk, kDir, 1));
    EXPECT_EQ(live.fault, "");
    EXPECT_TRUE(result.packed() ? live.messages == packedWithPost : live.messages == formerWithPost)
        << disk.Console();
    // The pointer is renumbered exactly when the board was packed.
    EXPECT_EQ(LastReadOf(*disk.GetFile(PathOf("LUMAUser.Log")), 559, 1, 1), result.packed() ? 2 : 3);
    for (const char* own : {"TIDEMARK.JNL", "MDNEW.001", "MBNEW.001"}) EXPECT_FALSE(disk.HasFile(PathOf(own))) << own;
  }
}

}  // namespace
}  // namespace tidemark::testing
