/*
 * Tests a file system that lies over a real host and keeps changes to itself. A fixture fills a
 * fake host with four files, snapshots them and puts an overlay on top; the tests then write,
 * rename, replace and remove through the overlay. What they check has two sides: the overlay must
 * answer as a host would after those calls, and the fake underneath must still hold its old bytes.
 */
#include "host/overlay_file_system.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/search.h"

namespace tidemark {
namespace {

using Names = std::vector<std::string>;

// The ASSERT macros return from this helper alone, so after a failure the calling test goes on to
// its own checks.
void WriteAt(FileSystem& host, std::string_view path, OpenMode mode, uint64_t offset, std::string_view bytes) {
  FileHandle handle = 0;
  ASSERT_EQ(host.Open(path, mode, handle), dos::kOk) << path;
  ASSERT_EQ(host.Write(handle, offset, bytes.data(), bytes.size()), dos::kOk);
  ASSERT_EQ(host.Close(handle), dos::kOk);
}

Names Found(FileSystem& host, std::string_view pattern) {
  Names names;
  Search(host, pattern, names);
  return names;
}

class OverlayFileSystemTest : public ::testing::Test {
 protected:
  OverlayFileSystemTest() {
    real.SetFile("C:\\MSGS\\MDATA.001", "headers-1");
    real.SetFile("C:\\MSGS\\MBASE.001", "texts-1");
    real.SetFile("C:\\MSGS\\MDATA.002", "headers-2");
    real.SetFile("LOG.TXT", "old entry\r\n");
    before = Snapshot();
  }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const char* directory : {"", "C:\\MSGS\\"}) {
      for (const std::string& name : real.FilesIn(directory)) {
        files[directory + name] = *real.GetFile(std::string(directory) + name);
      }
    }
    return files;
  }
  FakeHost real;
  std::map<std::string, std::string> before;
  // Initialised before the constructor body puts files on the host, so it must look at the host
  // when asked, not when built. It is declared after the host it refers to and so is destroyed
  // first.
  OverlayFileSystem overlay{real};
};

TEST_F(OverlayFileSystemTest, ChangesAreSeenThroughTheOverlayAndNeverReachTheRealHost) {
  struct Change {
    const char* what;
    void (*apply)(FileSystem& host);
    void (*check)(FileSystem& host);
  };
  // The first row turns headers-1 into hEAders-1 by writing EA at offset 1, under a name with
  // other case and slashes. The append row passes offset 0, yet its bytes must land after the old
  // entry.
  const Change changes[] = {
      {"write in place",
       [](FileSystem& h) { WriteAt(h, "c:/msgs/mdata.001", OpenMode::kReadWrite, 1, "EA"); },
       [](FileSystem& h) { EXPECT_EQ(testing::ReadThroughHost(h, "C:\\MSGS\\MData.001"), "hEAders-1"); }},
      {"append",
       [](FileSystem& h) { WriteAt(h, "LOG.TXT", OpenMode::kAppend, 0, "new entry\r\n"); },
       [](FileSystem& h) { EXPECT_EQ(testing::ReadThroughHost(h, "log.txt"), "old entry\r\nnew entry\r\n"); }},
      {"create",
       [](FileSystem& h) { WriteAt(h, "C:\\MSGS\\MBase.002", OpenMode::kReadWrite, 0, "texts-2"); },
       [](FileSystem& h) {
         EXPECT_EQ(testing::ReadThroughHost(h, "C:\\MSGS\\MBASE.002"), "texts-2");
         EXPECT_EQ(Found(h, "C:\\MSGS\\MBASE.*"), (Names{"MBASE.001", "MBASE.002"}));
       }},
      {"rename",
       [](FileSystem& h) { ASSERT_EQ(h.Rename("C:\\MSGS\\MData.001", "C:\\MSGS\\MD001.BAK"), dos::kOk); },
       [](FileSystem& h) {
         EXPECT_EQ(PresenceOf(h, "C:\\MSGS\\MDATA.001"), dos::kFileNotFound);
         EXPECT_EQ(testing::ReadThroughHost(h, "C:\\MSGS\\MD001.BAK"), "headers-1");
         EXPECT_EQ(Found(h, "C:\\MSGS\\MD*.*"), (Names{"MDATA.002", "MD001.BAK"}));
       }},
      {"remove",
       [](FileSystem& h) { ASSERT_EQ(h.Remove("C:\\MSGS\\MBASE.001"), dos::kOk); },
       [](FileSystem& h) {
         EXPECT_EQ(PresenceOf(h, "C:\\MSGS\\MBASE.001"), dos::kFileNotFound);
         FileHandle handle = 0;
         // Opened for reading, because kReadWrite would create the missing file.
         EXPECT_EQ(h.Open("C:\\MSGS\\MBASE.001", OpenMode::kRead, handle), dos::kFileNotFound);
         EXPECT_EQ(Found(h, "C:\\MSGS\\MBASE.*"), Names{});
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    OverlayFileSystem fresh(real);
    change.apply(fresh);
    change.check(fresh);
    EXPECT_EQ(Snapshot(), before);
    // Counted while the overlay still lives, so host handles must be given back by then and not at
    // its destruction.
    EXPECT_EQ(real.OpenFileCount(), 0);
  }
}

// Follows a pack's order: the live file moves aside, then a new one is written under the freed
// name. Both names must then lead to their own bytes, though the host has just the old file under
// the old name.
TEST_F(OverlayFileSystemTest, ARebuiltBoardTakesTheOldNamesAndIsListedLikeOnDisk) {
  ASSERT_EQ(overlay.Rename("C:\\MSGS\\MDATA.001", "C:\\MSGS\\MD001.BAK"), dos::kOk);
  WriteAt(overlay, "C:\\MSGS\\MDATA.001", OpenMode::kReadWrite, 0, "packed");
  EXPECT_EQ(testing::ReadThroughHost(overlay, "C:\\MSGS\\MDATA.001"), "packed");
  EXPECT_EQ(testing::ReadThroughHost(overlay, "C:\\MSGS\\MD001.BAK"), "headers-1");
  uint64_t size = 0;
  ASSERT_EQ(SizeOf(overlay, "C:\\MSGS\\MDATA.001", size), dos::kOk);
  EXPECT_EQ(size, 6u);
  // A name the run gave a file comes after the real files, as a directory lists a new entry.
  EXPECT_EQ(Found(overlay, "C:\\MSGS\\MDATA.*"), (Names{"MDATA.002", "MDATA.001"}));
  EXPECT_EQ(Found(overlay, "C:\\MSGS\\MDATA.001"), Names{"MDATA.001"});
  ASSERT_EQ(overlay.Remove("C:\\MSGS\\MD001.BAK"), dos::kOk);
  EXPECT_EQ(Found(overlay, "C:\\MSGS\\MD*.BAK"), Names{});
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(OverlayFileSystemTest, FailuresAreTheOnesTheRealHostGives) {
  FileHandle handle = 0;
  EXPECT_EQ(overlay.Open("C:\\MSGS\\NONE.001", OpenMode::kRead, handle), dos::kFileNotFound);
  EXPECT_EQ(overlay.Open("C:\\NODIR\\NEW.001", OpenMode::kReadWrite, handle), dos::kPathNotFound);
  EXPECT_EQ(overlay.Rename("C:\\MSGS\\MDATA.001", "C:\\MSGS\\mdata.002"), dos::kFileAlreadyExists);
  EXPECT_EQ(overlay.Rename("C:\\MSGS\\NONE.001", "C:\\MSGS\\X.001"), dos::kFileNotFound);
  EXPECT_EQ(overlay.Remove("C:\\MSGS\\NONE.001"), dos::kFileNotFound);
  // From here the host still has MDATA.002 but the overlay does not, so a second remove and a
  // rename must fail as for a name that never was.
  ASSERT_EQ(overlay.Remove("C:\\MSGS\\MDATA.002"), dos::kOk);
  EXPECT_EQ(overlay.Remove("C:\\MSGS\\MDATA.002"), dos::kFileNotFound);
  EXPECT_EQ(overlay.Rename("C:\\MSGS\\MDATA.002", "C:\\MSGS\\X.002"), dos::kFileNotFound);
  Names names{"stale"};
  EXPECT_EQ(Search(overlay, "C:\\NODIR\\MDATA.*", names), Listing::kNoDirectory);
  EXPECT_EQ(names, Names{});
  EXPECT_EQ(overlay.Close(12345), dos::kBadFileNumber);

  ASSERT_EQ(overlay.Open("C:\\MSGS\\MDATA.001", OpenMode::kRead, handle), dos::kOk);
  EXPECT_EQ(overlay.Write(handle, 0, "x", 1), dos::kBadFileNumber);
  overlay.Close(handle);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(OverlayFileSystemTest, ReplaceFreshFilesAndPermissionsAsOnTheRealHost) {
  real.SetReadOnly("C:\\MSGS\\MDATA.002", true);
  FileHandle handle = 0;
  EXPECT_EQ(overlay.Open("C:\\MSGS\\MDATA.002", OpenMode::kReadWrite, handle), dos::kPathFileAccess);
  EXPECT_EQ(overlay.Open("C:\\MSGS\\MDATA.001", OpenMode::kCreateNew, handle), dos::kFileAlreadyExists);
  WriteAt(overlay, "C:\\MSGS\\MDATA.NEW", OpenMode::kCreateNew, 0, "fresh");
  EXPECT_EQ(overlay.Open("C:\\MSGS\\MDATA.NEW", OpenMode::kCreateNew, handle), dos::kFileAlreadyExists);

  FileStat replacedStat;
  ASSERT_EQ(StatOf(overlay, "C:\\MSGS\\MDATA.002", replacedStat), dos::kOk);
  ASSERT_EQ(overlay.Replace("C:\\MSGS\\MDATA.NEW", "C:\\MSGS\\MDATA.002"), dos::kOk);
  EXPECT_EQ(PresenceOf(overlay, "C:\\MSGS\\MDATA.NEW"), dos::kFileNotFound);
  EXPECT_EQ(testing::ReadThroughHost(overlay, "C:\\MSGS\\MDATA.002"), "fresh");
  FileStat after;
  // The read-only fact is filled in just when asked for. It must be true here: the new file takes
  // over the permission of the one it replaced, while size 5 and a new identity show the bytes are
  // its own.
  ASSERT_EQ(StatOf(overlay, "C:\\MSGS\\MDATA.002", after, Ask::kReadOnly), dos::kOk);
  EXPECT_EQ(after.size, 5u);
  EXPECT_NE(after.identity, replacedStat.identity);
  EXPECT_TRUE(after.readOnly);
  EXPECT_EQ(overlay.Replace("C:\\MSGS\\NONE.001", "C:\\MSGS\\MDATA.001"), dos::kFileNotFound);
  // A replace onto a free name is a rename.
  ASSERT_EQ(overlay.Replace("C:\\MSGS\\MDATA.001", "C:\\MSGS\\MDATA.009"), dos::kOk);
  EXPECT_EQ(testing::ReadThroughHost(overlay, "C:\\MSGS\\MDATA.009"), "headers-1");

  // The directory is read-only and the file in it is not, so these refusals come from the
  // directory: creating, removing and renaming all change its entries.
  real.AddDirectory("C:\\LOCKED\\");
  real.SetFile("C:\\LOCKED\\MDATA.001", "x");
  real.SetReadOnly("C:\\LOCKED\\", true);
  EXPECT_EQ(overlay.Open("C:\\LOCKED\\MBASE.001", OpenMode::kReadWrite, handle), dos::kPathFileAccess);
  EXPECT_EQ(overlay.Remove("C:\\LOCKED\\MDATA.001"), dos::kPathFileAccess);
  EXPECT_EQ(overlay.Rename("C:\\LOCKED\\MDATA.001", "C:\\LOCKED\\MD001.BAK"), dos::kPathFileAccess);
  EXPECT_EQ(PresenceOf(overlay, "C:\\LOCKED\\MDATA.001"), dos::kFileAlreadyExists);
  real.SetReadOnly("C:\\LOCKED\\", false);
  real.SetReadOnly("C:\\MSGS\\MDATA.002", false);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(OverlayFileSystemTest, RenamesMoveNamesAndWhatIsWrittenIsHeldAsAPieceWhateverItsSize) {
  const std::string board(2000000, 'm');
  real.SetFile("C:\\MSGS\\MBASE.003", board);
  EXPECT_EQ(overlay.HeldPieces(), 0u);
  ASSERT_EQ(overlay.Rename("C:\\MSGS\\MBASE.003", "C:\\MSGS\\MB003.BAK"), dos::kOk);
  // A rename is enough to make a file count as held, with one piece for its whole length;
  // unchanged files under their own names count for nothing.
  EXPECT_EQ(overlay.HeldPieces(), 1u);
  // The pack writes the board again under its old name, one record different.
  std::string rebuilt = board;
  rebuilt[150000] = 'x';
  WriteAt(overlay, "C:\\MSGS\\MBASE.003", OpenMode::kReadWrite, 0, rebuilt);
  // The rebuilt file differs from the backup in one byte of two million and adds exactly one
  // piece, so it is not split around the changed byte.
  EXPECT_EQ(overlay.HeldPieces(), 2u);
  EXPECT_EQ(testing::ReadThroughHost(overlay, "C:\\MSGS\\MBASE.003"), rebuilt);
  EXPECT_EQ(testing::ReadThroughHost(overlay, "C:\\MSGS\\MB003.BAK"), board);
  // Removing the backup lets its piece go, and the real file is untouched.
  ASSERT_EQ(overlay.Remove("C:\\MSGS\\MB003.BAK"), dos::kOk);
  EXPECT_EQ(overlay.HeldPieces(), 1u);
  EXPECT_EQ(real.GetFile("C:\\MSGS\\MBASE.003"), board);
  EXPECT_EQ(real.OpenFileCount(), 0);
}

// A handle belongs to the file, not to the name it was opened by. The write after the rename shows
// under the new name, and the read after the remove still finds the H.
TEST_F(OverlayFileSystemTest, AHandleKeepsItsFileThroughARenameAndARemove) {
  FileHandle handle = 0;
  ASSERT_EQ(overlay.Open("C:\\MSGS\\MDATA.001", OpenMode::kReadWrite, handle), dos::kOk);
  ASSERT_EQ(overlay.Rename("C:\\MSGS\\MDATA.001", "C:\\MSGS\\MD001.BAK"), dos::kOk);
  ASSERT_EQ(overlay.Write(handle, 0, "H", 1), dos::kOk);
  EXPECT_EQ(testing::ReadThroughHost(overlay, "C:\\MSGS\\MD001.BAK"), "Headers-1");
  ASSERT_EQ(overlay.Remove("C:\\MSGS\\MD001.BAK"), dos::kOk);
  char byte = 0;
  std::size_t got = 0;
  ASSERT_EQ(overlay.Read(handle, 0, &byte, 1, got), dos::kOk);
  EXPECT_EQ(byte, 'H');
  EXPECT_EQ(overlay.Close(handle), dos::kOk);
  EXPECT_EQ(PresenceOf(overlay, "C:\\MSGS\\MD001.BAK"), dos::kFileNotFound);
  // With both the name and the handle gone nothing refers to the file, so its pieces must be
  // released.
  EXPECT_EQ(overlay.HeldPieces(), 0u);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace tidemark
