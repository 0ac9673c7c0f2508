// The fake host's power-loss model: what a crash keeps of file data and of
// directory entries, depending on what was synced.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/support/fake_host.h"

namespace tidemark {
namespace {

// Drives the fake host through writes, renames, removals and replacements and compares two images
// of it: DurableImage, what a power loss leaves, and CurrentImage, what a killed program leaves.
// File data becomes durable by Sync, directory entries by SyncDirectory, and both by
// SyncFileSystem, so a new file with only one of the first two loses its name or its bytes. The
// second test uses Crash, after which the host operations it tries fail, while the images can be
// used as hosts again.
constexpr char kDir[] = "C:\\M\\";
using Files = std::map<std::string, std::string>;

// The map sorts by name, so a comparison does not depend on the order in which the host lists its
// files.
Files FilesOf(const FakeHost& host) {
  Files files;
  for (const std::string& name : host.FilesIn(kDir)) files[name] = *host.GetFile(std::string(kDir) + name);
  return files;
}

std::string PathOf(const char* name) { return std::string(kDir) + name; }

// Opens name in mode, writes bytes at 0, syncs if asked, closes.
void WriteFile(FakeHost& host, const char* name, OpenMode mode, std::string_view bytes, bool sync) {
  // A failed ASSERT returns from this helper only, not from the steps that called it, so those
  // still go on.
  FileHandle handle = 0;
  ASSERT_EQ(host.Open(PathOf(name), mode, handle), dos::kOk);
  ASSERT_EQ(host.Write(handle, 0, bytes.data(), bytes.size()), dos::kOk);
  if (sync) {
    ASSERT_EQ(host.Sync(handle), dos::kOk);
  }
  ASSERT_EQ(host.Close(handle), dos::kOk);
}

TEST(FakeHostPowerLossTest, OnlyWhatWasSyncedSurvives) {
  struct Case {
    const char* name;
    std::function<void(FakeHost&)> steps;
    Files durable;  // what a power loss leaves; OLD.DAT held "old" before
    Files current;  // what a kill leaves
  };
  const Case cases[] = {
      {"unsynced write lost",
       [](FakeHost& host) { WriteFile(host, "OLD.DAT", OpenMode::kReadWrite, "NEW", false); },
       {{"OLD.DAT", "old"}},
       {{"OLD.DAT", "NEW"}}},
      {"synced write kept",
       [](FakeHost& host) { WriteFile(host, "OLD.DAT", OpenMode::kReadWrite, "NEW", true); },
       {{"OLD.DAT", "NEW"}},
       {{"OLD.DAT", "NEW"}}},
      {"synced then renamed without a directory sync: the old name survives",
       [](FakeHost& host) {
         // The synced data belongs to the file and not to its name, so after a power loss the old
         // entry leads to the new bytes.
         WriteFile(host, "OLD.DAT", OpenMode::kReadWrite, "NEW", true);
         ASSERT_EQ(host.Rename(PathOf("OLD.DAT"), PathOf("MOVED.DAT")), dos::kOk);
       },
       {{"OLD.DAT", "NEW"}},
       {{"MOVED.DAT", "NEW"}}},
      {"rename durable after the directory sync",
       [](FakeHost& host) {
         ASSERT_EQ(host.Rename(PathOf("OLD.DAT"), PathOf("MOVED.DAT")), dos::kOk);
         // SyncDirectory is given the path of a file in the directory here, and the directory
         // itself in a later case.
         ASSERT_EQ(host.SyncDirectory(PathOf("MOVED.DAT")), dos::kOk);
       },
       {{"MOVED.DAT", "old"}},
       {{"MOVED.DAT", "old"}}},
      {"new file synced but not its directory is gone",
       [](FakeHost& host) { WriteFile(host, "NEW.TMP", OpenMode::kCreateNew, "new", true); },
       {{"OLD.DAT", "old"}},
       {{"NEW.TMP", "new"}, {"OLD.DAT", "old"}}},
      {"new file in a synced directory, its data never synced, is empty",
       [](FakeHost& host) {
         WriteFile(host, "NEW.TMP", OpenMode::kCreateNew, "new", false);
         // This makes the entry durable but not the bytes, so a new file needs its own Sync as
         // well to survive with its contents.
         ASSERT_EQ(host.SyncDirectory(kDir), dos::kOk);
       },
       {{"NEW.TMP", ""}, {"OLD.DAT", "old"}},
       {{"NEW.TMP", "new"}, {"OLD.DAT", "old"}}},
      {"removal undone without a directory sync",
       [](FakeHost& host) { ASSERT_EQ(host.Remove(PathOf("OLD.DAT")), dos::kOk); },
       {{"OLD.DAT", "old"}},
       {}},
      {"Replace not durable before the directory sync",
       [](FakeHost& host) {
         WriteFile(host, "NEW.TMP", OpenMode::kCreateNew, "new", true);
         // Until the directory is synced, the durable entry OLD.DAT still leads to the old file,
         // so a power loss gives back the old contents whole, and the synced NEW.TMP has no entry.
         ASSERT_EQ(host.Replace(PathOf("NEW.TMP"), PathOf("OLD.DAT")), dos::kOk);
       },
       {{"OLD.DAT", "old"}},
       {{"OLD.DAT", "new"}}},
      {"Replace durable after the directory sync",
       [](FakeHost& host) {
         WriteFile(host, "NEW.TMP", OpenMode::kCreateNew, "new", true);
         ASSERT_EQ(host.Replace(PathOf("NEW.TMP"), PathOf("OLD.DAT")), dos::kOk);
         // One directory sync covers both sides of the replacement: OLD.DAT leads to the new file
         // and NEW.TMP is gone.
         ASSERT_EQ(host.SyncDirectory(PathOf("OLD.DAT")), dos::kOk);
       },
       {{"OLD.DAT", "new"}},
       {{"OLD.DAT", "new"}}},
      {"file system sync makes data and entries durable",
       [](FakeHost& host) {
         WriteFile(host, "NEW.TMP", OpenMode::kCreateNew, "new", false);
         // In append mode the bytes land at the end although WriteFile passes offset 0, so old
         // becomes older.
         WriteFile(host, "OLD.DAT", OpenMode::kAppend, "er", false);
         ASSERT_EQ(host.SyncFileSystem(kDir), dos::kOk);
       },
       {{"NEW.TMP", "new"}, {"OLD.DAT", "older"}},
       {{"NEW.TMP", "new"}, {"OLD.DAT", "older"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    // A file placed by SetFile counts as durable at once, entry and data; otherwise the first case
    // could not get old back without a sync.
    host.SetFile(PathOf("OLD.DAT"), "old");
    c.steps(host);
    EXPECT_EQ(FilesOf(host.DurableImage()), c.durable);
    EXPECT_EQ(FilesOf(host.CurrentImage()), c.current);
    // Taking the two images must leave the host itself as it was.
    EXPECT_EQ(FilesOf(host), c.current);
  }
}

TEST(FakeHostPowerLossTest, CrashedHostChangesNothingAndItsImagesWorkAgain) {
  FakeHost host;
  host.SetFile(PathOf("OLD.DAT"), "old");
  FileStat original;
  // Taken before the crash, to be compared with the identity the file has in each image.
  ASSERT_EQ(StatOf(host, PathOf("OLD.DAT"), original), dos::kOk);
  FileHandle handle = 0;
  ASSERT_EQ(host.Open(PathOf("OLD.DAT"), OpenMode::kReadWrite, handle), dos::kOk);
  LockHandle lock = 0;
  // The handle and the lock are still held when the crash comes, so the checks on the images show
  // that neither is carried over.
  ASSERT_EQ(host.LockDirectory(kDir, 0, lock), dos::kOk);
  host.Crash();
  FileStat stat;
  std::vector<std::string> names;
  EXPECT_EQ(host.Write(handle, 0, "X", 1), dos::kDeviceIoError);
  EXPECT_EQ(host.Close(handle), dos::kDeviceIoError);
  EXPECT_EQ(host.Rename(PathOf("OLD.DAT"), PathOf("B.DAT")), dos::kDeviceIoError);
  EXPECT_EQ(StatOf(host, PathOf("OLD.DAT"), stat), dos::kDeviceIoError);
  Listing listing = Listing::kMatches;
  EXPECT_EQ(host.FindFiles(PathOf("*.*"), names, listing), dos::kDeviceIoError);
  EXPECT_EQ(host.SyncFileSystem(kDir), dos::kDeviceIoError);
  // GetFile and FilesIn still answer after the crash, and show that the refused write and rename
  // changed nothing.
  EXPECT_EQ(FilesOf(host), (Files{{"OLD.DAT", "old"}}));

  // Nothing was left unsynced before the crash, so both images hold the same file and must pass
  // the same checks.
  for (FakeHost image : {host.DurableImage(), host.CurrentImage()}) {
    EXPECT_FALSE(image.Crashed());
    EXPECT_EQ(image.OpenFileCount(), 0);
    EXPECT_FALSE(image.HoldsLock(kDir));
    FileStat same;
    ASSERT_EQ(StatOf(image, PathOf("OLD.DAT"), same), dos::kOk);
    EXPECT_EQ(same.identity, original.identity);  // the same file, not a copy
    // The handle from before the crash is not used here: the file is opened anew, which also shows
    // that an image takes changes again.
    WriteFile(image, "OLD.DAT", OpenMode::kReadWrite, "new", false);
    EXPECT_EQ(image.GetFile(PathOf("OLD.DAT")), "new");
  }
}

}  // namespace
}  // namespace tidemark
