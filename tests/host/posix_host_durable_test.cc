// The host calls a crash-safe pack builds on: fresh files, facts about a name,
// an atomic replace, the checks before changing a directory, syncing and the
// directory lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/host/posix_host_fixture.h"

namespace tidemark {
namespace {

// Another run's lock on a directory: flock on a descriptor of its own.
class OtherRunsLock {
 public:
  // An flock belongs to the open file description, so this separate open conflicts with the host's
  // lock even within one process, as another run's would.
  explicit OtherRunsLock(const fs::path& directory) : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~OtherRunsLock() { Release(); }
  bool Take() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  // Closing the descriptor drops the lock. Setting it to -1 lets the destructor call this again
  // without closing a number that may since belong to another file.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

fs::perms Permissions(const fs::path& path) { return fs::status(path).permissions(); }

// The dangling link is the hard case: a create without O_EXCL would follow it and make GONE, so
// the test checks that GONE is still missing.
TEST_F(PosixHostTest, CreateNewNeverOpensOverAFileOrLink) {
  Put("M/mdata.001", "kept");
  fs::create_symlink(root_ / "M" / "GONE", root_ / "M" / "DANGLE");
  fs::create_symlink("mdata.001", root_ / "M" / "LINKED");
  FileHandle handle = -1;
  for (const char* taken : {"C:\\M\\MDATA.001", "C:\\M\\DANGLE", "C:\\M\\LINKED"}) {
    EXPECT_EQ(host_.Open(taken, OpenMode::kCreateNew, handle), dos::kFileAlreadyExists) << taken;
  }
  EXPECT_EQ(Get("M/mdata.001"), "kept");
  EXPECT_FALSE(fs::exists(root_ / "M" / "GONE"));
  EXPECT_EQ(host_.Open("C:\\NONE\\NEW.TMP", OpenMode::kCreateNew, handle), dos::kPathNotFound);

  ASSERT_EQ(host_.Open("C:\\M\\New.Tmp", OpenMode::kCreateNew, handle), dos::kOk);
  ASSERT_EQ(host_.Write(handle, 0, "abc", 3), dos::kOk);
  // A handle from kCreateNew can read too. Reading 4 bytes from offset 1 of abc gives just bc,
  // with got telling the short count.
  char buffer[4];
  std::size_t got = 0;
  ASSERT_EQ(host_.Read(handle, 1, buffer, sizeof buffer, got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), "bc");
  host_.Close(handle);
  EXPECT_EQ(host_.Open("C:\\M\\NEW.TMP", OpenMode::kCreateNew, handle), dos::kFileAlreadyExists);
  EXPECT_EQ(HostNames("M"), (Names{"DANGLE", "LINKED", "New.Tmp", "mdata.001"}));
}

TEST_F(PosixHostTest, StatTellsSizeTimeIdentityAndOddNames) {
  Put("M/MDATA.001", "12345");
  Put("M/Twin.Dat", "a");
  Put("M/TWIN.DAT", "b");
  Put("M/LOCKED", "");
  fs::permissions(root_ / "M" / "LOCKED", fs::perms::owner_read);
  fs::create_symlink("MDATA.001", root_ / "M" / "LINK");
  fs::create_symlink(root_ / "M" / "GONE", root_ / "M" / "DANGLE");
  fs::create_symlink("LOOP", root_ / "M" / "LOOP");
  fs::create_directory(root_ / "M" / "SUB");

  FileStat data, link;
  ASSERT_EQ(StatOf(host_, "c:\\m\\mdata.001", data), dos::kOk);
  EXPECT_EQ(data.size, 5u);
  EXPECT_FALSE(data.symlink || data.readOnly || data.caseTwins);
  ASSERT_EQ(StatOf(host_, "C:\\M\\LINK", link), dos::kOk);
  EXPECT_TRUE(link.symlink);
  EXPECT_EQ(link.size, 5u);
  EXPECT_EQ(link.identity, data.identity);  // the file behind the link

  // The expected facts when asked for. Names that differ in case alone are twins of each other,
  // and links without a file behind them read as read-only with size 0.
  struct Odd {
    const char* path;
    bool symlink, readOnly, caseTwins;
  } odd[] = {
      {"C:\\M\\twin.dat", false, false, true},
      {"C:\\M\\TWIN.DAT", false, false, true},
      {"C:\\M\\LOCKED", false, true, false},
      {"C:\\M\\DANGLE", true, true, false},
      {"C:\\M\\LOOP", true, true, false},
  };
  for (const Odd& c : odd) {
    FileStat stat, basics;
    ASSERT_EQ(StatOf(host_, c.path, stat, Ask::kReadOnly | Ask::kCaseTwins), dos::kOk) << c.path;
    EXPECT_EQ(stat.symlink, c.symlink) << c.path;
    EXPECT_EQ(stat.readOnly, c.readOnly) << c.path;
    EXPECT_EQ(stat.caseTwins, c.caseTwins) << c.path;
    if (c.symlink) {
      EXPECT_EQ(stat.size, 0u) << c.path;
    }
    // Not asked for, a fact the host would need a look of its own for stays false (as the fake's do).
    ASSERT_EQ(StatOf(host_, c.path, basics), dos::kOk) << c.path;
    // LOCKED reads false here because nobody asked, while DANGLE and LOOP read true unasked:
    // c.symlink picks out those two rows.
    EXPECT_EQ(basics.readOnly, c.symlink && c.readOnly) << c.path;
    EXPECT_FALSE(basics.caseTwins) << c.path;
  }
  FileStat stat;
  EXPECT_EQ(StatOf(host_, "C:\\M\\MISSING", stat), dos::kFileNotFound);
  EXPECT_EQ(StatOf(host_, "C:\\NONE\\X", stat), dos::kPathNotFound);
  EXPECT_EQ(StatOf(host_, "C:\\M\\SUB", stat), dos::kPathFileAccess);
  EXPECT_EQ(StatOf(host_, "C:\\M\\A*", stat), dos::kBadFileName);
}

TEST_F(PosixHostTest, StatSeesAnAppendAndANewFileBehindTheName) {
  Put("MDATA.001", "ab");
  FileStat before, after;
  ASSERT_EQ(StatOf(host_, "C:\\MDATA.001", before), dos::kOk);
  // A poster appending a message; the time put back, as a coarse clock could leave it.
  auto written = fs::last_write_time(root_ / "MDATA.001");
  std::ofstream(root_ / "MDATA.001", std::ios::app) << "c";
  // One nanosecond later is enough for the check below only if the host keeps the time at full
  // resolution; whole seconds would usually compare equal.
  fs::last_write_time(root_ / "MDATA.001", written + std::chrono::nanoseconds(1));
  ASSERT_EQ(StatOf(host_, "C:\\MDATA.001", after), dos::kOk);
  EXPECT_EQ(after.size, 3u);
  EXPECT_GT(after.modified, before.modified);
  EXPECT_EQ(after.identity, before.identity);

  // Made while the first file still exists, so the two cannot share an identity; removing first
  // could let the file system reuse the inode number.
  Put("OTHER", "");
  fs::rename(root_ / "OTHER", root_ / "MDATA.001");
  ASSERT_EQ(StatOf(host_, "C:\\MDATA.001", after), dos::kOk);
  EXPECT_NE(after.identity, before.identity);
}

// The new file arrives with all permissions and the old one has owner read and write plus group
// read. After the replace the name keeps its spelling MData.001 and the old permissions, while
// bytes and identity are the new file's, which shows it was moved and not copied.
TEST_F(PosixHostTest, ReplaceSwapsInOneStepKeepingSpellingAndPermissions) {
  Put("MData.001", "old");
  fs::permissions(root_ / "MData.001", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Put("NEW.TMP", "new");
  fs::permissions(root_ / "NEW.TMP", fs::perms::all);
  FileStat fresh;
  ASSERT_EQ(StatOf(host_, "C:\\NEW.TMP", fresh), dos::kOk);
  ASSERT_EQ(host_.Replace("C:\\new.tmp", "C:\\MDATA.001"), dos::kOk);
  EXPECT_EQ(HostNames(), Names{"MData.001"});
  EXPECT_EQ(Get("MData.001"), "new");
  EXPECT_EQ(Permissions(root_ / "MData.001"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FileStat replaced;
  ASSERT_EQ(StatOf(host_, "C:\\MDATA.001", replaced), dos::kOk);
  EXPECT_EQ(replaced.identity, fresh.identity);
  EXPECT_EQ(PresenceOf(host_, "C:\\NEW.TMP"), dos::kFileNotFound);

  EXPECT_EQ(host_.Replace("C:\\NEW.TMP", "C:\\MDATA.001"), dos::kFileNotFound);
  EXPECT_EQ(host_.Replace("C:\\MDATA.001", "C:\\NONE\\X"), dos::kPathNotFound);
  EXPECT_EQ(Get("MData.001"), "new");
  // With no file to replace it is a rename, and a name this host removed keeps its spelling.
  ASSERT_EQ(host_.Rename("C:\\MDATA.001", "C:\\MD001.BAK"), dos::kOk);
  Put("B.TMP", "b");
  ASSERT_EQ(host_.Replace("C:\\B.TMP", "C:\\MDATA.001"), dos::kOk);
  EXPECT_EQ(HostNames(), (Names{"MD001.BAK", "MData.001"}));
}

TEST_F(PosixHostTest, DirectoryChecksTakeAFilePathOrTheDirectory) {
  fs::create_directory(root_ / "Msgs");
  fs::create_directory(root_ / "RO");
  // Readable and searchable but not writable, so it can be synced though nothing can be created in
  // it; hence the two expected codes in the table.
  fs::permissions(root_ / "RO", fs::perms::owner_read | fs::perms::owner_exec);
  Put("FILE", "");
  struct Case {
    const char* path;
    int writable;
    int synced;
  } cases[] = {
      {"C:\\MSGS\\MDATA.001", dos::kOk, dos::kOk},
      {"C:\\msgs\\", dos::kOk, dos::kOk},
      {"C:\\", dos::kOk, dos::kOk},
      {"C:\\RO\\MDATA.001", dos::kPathFileAccess, dos::kOk},
      {"C:\\NONE\\MDATA.001", dos::kPathNotFound, dos::kPathNotFound},
      {"C:\\FILE\\X", dos::kPathNotFound, dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.CheckDirectoryWritable(c.path), c.writable) << c.path;
    EXPECT_EQ(host_.SyncFileSystem(c.path), c.synced) << c.path;
    EXPECT_EQ(host_.SyncDirectory(c.path), c.synced) << c.path;
  }
  fs::permissions(root_ / "RO", fs::perms::owner_all);
}

// Locks on one directory nest. The second call reaches Msgs by another path and gets the same
// handle, and the outside lock can be taken after the second unlock, not after the first.
TEST_F(PosixHostTest, DirectoryLockIsAnFlockOnTheDirectoryItself) {
  fs::create_directory(root_ / "Msgs");
  OtherRunsLock other(root_ / "Msgs");
  ASSERT_TRUE(other.Take());
  LockHandle lock = -1;
  // A wait of 0 gives up at once with kPermissionDenied while the lock is held.
  EXPECT_EQ(host_.LockDirectory("C:\\MSGS\\MDATA.001", 0, lock), dos::kPermissionDenied);
  other.Release();

  ASSERT_EQ(host_.LockDirectory("C:\\MSGS\\MDATA.001", 0, lock), dos::kOk);
  LockHandle nested = -1;
  ASSERT_EQ(host_.LockDirectory("c:\\msgs\\", 0, nested), dos::kOk);
  EXPECT_EQ(nested, lock);
  OtherRunsLock second(root_ / "Msgs");
  EXPECT_FALSE(second.Take());
  host_.UnlockDirectory(nested);
  EXPECT_FALSE(second.Take());
  host_.UnlockDirectory(lock);
  EXPECT_TRUE(second.Take());
  EXPECT_TRUE(HostNames("Msgs").empty());
  EXPECT_EQ(host_.LockDirectory("C:\\NONE\\X", 0, lock), dos::kPathNotFound);
}

TEST_F(PosixHostTest, DirectoryLockWaitsForTheOtherRunToFinish) {
  fs::create_directory(root_ / "Msgs");
  OtherRunsLock other(root_ / "Msgs");
  ASSERT_TRUE(other.Take());
  // The lock is released from this thread, so the main thread leaves it alone until the join.
  std::thread finish([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.Release();
  });
  LockHandle lock = -1;
  // An EXPECT and not an ASSERT: leaving the test here would destroy a thread not yet joined,
  // which ends the process. The wait of 30 outlasts the 200 milliseconds, whereas 0 would fail at
  // once.
  EXPECT_EQ(host_.LockDirectory("C:\\MSGS\\", 30, lock), dos::kOk);
  finish.join();
  host_.UnlockDirectory(lock);
}

}  // namespace
}  // namespace tidemark
