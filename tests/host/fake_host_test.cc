// The fake host: DOS names and codes, files, the directory search, the lock and the console.
#include "tests/support/fake_host.h"
#include "tests/support/search.h"

#include <gtest/gtest.h>

namespace tidemark {
namespace {

using Names = std::vector<std::string>;

// PresenceOf answers with a DOS code, so a file that is there gives kFileAlreadyExists, not kOk.
// The checks below go from a hit through the different kinds of miss.
TEST(FakeHostTest, NamesMatchWithoutCaseAndReportDosCodes) {
  FakeHost host;
  // SetFile also makes the directory it names, and the mixed-case name is kept in upper case:
  // FilesIn gives back MDATA.001, and lookups work with either case and with either slash.
  host.SetFile("C:\\MSGS\\MData.001", "abc");
  host.AddDirectory("C:\\EMPTY\\");
  EXPECT_EQ(PresenceOf(host, "c:/msgs/mdata.001"), dos::kFileAlreadyExists);
  EXPECT_EQ(PresenceOf(host, "C:\\MSGS\\MBase.001"), dos::kFileNotFound);
  // C:\EMPTY exists, so only the file is missing. With C:\NONE the directory itself is missing,
  // which is a different code.
  EXPECT_EQ(PresenceOf(host, "C:\\EMPTY\\X"), dos::kFileNotFound);
  EXPECT_EQ(PresenceOf(host, "C:\\NONE\\X"), dos::kPathNotFound);
  // A directory asked about as if it were a file is an access error, not a missing file.
  EXPECT_EQ(PresenceOf(host, "C:\\MSGS"), dos::kPathFileAccess);
  EXPECT_EQ(PresenceOf(host, "C:\\MSGS\\A*"), dos::kBadFileName);
  EXPECT_EQ(PresenceOf(host, ""), dos::kBadFileName);
  EXPECT_EQ(host.GetFile("c:\\MSGS\\MDATA.001"), "abc");
  EXPECT_EQ(host.FilesIn("c:\\msgs"), Names{"MDATA.001"});
}

// The steps share one handle variable and one file, so their order matters: each later length and
// content builds on the writes before it.
TEST(FakeHostTest, OpenReadWriteAndAppend) {
  FakeHost host;
  FileHandle handle = 0;
  // kRead does not create a file, and kReadWrite creates one only where the directory exists. The
  // HasFile check shows that the failed open for reading left nothing behind.
  EXPECT_EQ(host.Open("NEW.DAT", OpenMode::kRead, handle), dos::kFileNotFound);
  EXPECT_EQ(host.Open("X:\\NEW.DAT", OpenMode::kReadWrite, handle), dos::kPathNotFound);
  EXPECT_FALSE(host.HasFile("NEW.DAT"));

  ASSERT_EQ(host.Open("New.Dat", OpenMode::kReadWrite, handle), dos::kOk);
  EXPECT_EQ(host.OpenFileCount(), 1);
  // The file is empty and the write starts at offset 2, so bytes 0 and 1 are filled with zeros and
  // the length becomes 2 + 2 = 4.
  ASSERT_EQ(host.Write(handle, 2, "xy", 2), dos::kOk);
  uint64_t length = 0;
  ASSERT_EQ(host.Length(handle, length), dos::kOk);
  EXPECT_EQ(length, 4u);
  char buffer[8] = {};
  std::size_t got = 0;
  // Reading from offset 1 of a 4-byte file gives 3 bytes although 8 were asked for, and that is
  // still kOk. The expected string needs its explicit length because it begins with a zero byte.
  ASSERT_EQ(host.Read(handle, 1, buffer, sizeof buffer, got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), std::string("\0xy", 3));
  EXPECT_EQ(host.Close(handle), dos::kOk);
  // A closed handle is dead at once: both a read and a second close are refused as a bad file
  // number.
  EXPECT_EQ(host.Read(handle, 0, buffer, 1, got), dos::kBadFileNumber);
  EXPECT_EQ(host.Close(handle), dos::kBadFileNumber);

  ASSERT_EQ(host.Open("NEW.DAT", OpenMode::kAppend, handle), dos::kOk);
  // An append handle ignores the offset. The 0 here does not overwrite the first byte; the z lands
  // after the four bytes already there, giving five.
  ASSERT_EQ(host.Write(handle, 0, "z", 1), dos::kOk);
  EXPECT_EQ(host.Read(handle, 0, buffer, 1, got), dos::kBadFileNumber);
  host.Close(handle);
  EXPECT_EQ(host.GetFile("NEW.DAT"), std::string("\0\0xyz", 5));
}

// Opening for change is refused with an access error, while opening for reading works.
TEST(FakeHostTest, ReadOnlyFilesAndOpenFilesAreProtected) {
  FakeHost host;
  host.SetFile("LOCKED.TXT", "a");
  host.SetReadOnly("locked.txt", true);
  FileHandle handle = 0;
  EXPECT_EQ(host.Open("LOCKED.TXT", OpenMode::kReadWrite, handle), dos::kPathFileAccess);
  EXPECT_EQ(host.Open("LOCKED.TXT", OpenMode::kAppend, handle), dos::kPathFileAccess);
  ASSERT_EQ(host.Open("LOCKED.TXT", OpenMode::kRead, handle), dos::kOk);
  // The refusal here comes from the handle, which was opened for reading, so the code is the bad
  // file number and not the access error that Open gives.
  EXPECT_EQ(host.Write(handle, 0, "b", 1), dos::kBadFileNumber);
  // The read handle stays open across both calls, so the file is open as well as read-only when
  // they are refused.
  EXPECT_EQ(host.Remove("LOCKED.TXT"), dos::kPathFileAccess);
  EXPECT_EQ(host.Rename("LOCKED.TXT", "OTHER.TXT"), dos::kPathFileAccess);
  host.Close(handle);
  EXPECT_EQ(host.GetFile("LOCKED.TXT"), "a");
}

// Rename never overwrites: the target name has to be free, so MD001.BAK must be removed before
// MDATA.001 can take its name.
TEST(FakeHostTest, RenameAndRemove) {
  FakeHost host;
  host.SetFile("C:\\M\\MDATA.001", "old");
  host.SetFile("C:\\M\\MD001.BAK", "bak");
  EXPECT_EQ(host.Rename("C:\\M\\MData.001", "C:\\M\\md001.bak"), dos::kFileAlreadyExists);
  // Names match without case, so a rename that changes only the case finds its own file as the
  // target and is refused.
  EXPECT_EQ(host.Rename("C:\\M\\MData.001", "c:\\m\\mdata.001"), dos::kFileAlreadyExists);
  EXPECT_EQ(host.Rename("C:\\M\\MISSING", "C:\\M\\X"), dos::kFileNotFound);
  EXPECT_EQ(host.Rename("C:\\M\\MDATA.001", "C:\\NONE\\X"), dos::kPathNotFound);
  EXPECT_EQ(host.Remove("C:\\M\\MD001.BAK"), dos::kOk);
  EXPECT_EQ(host.Remove("C:\\M\\MD001.BAK"), dos::kFileNotFound);
  EXPECT_EQ(host.Rename("C:\\M\\MData.001", "C:\\M\\MD001.BAK"), dos::kOk);
  EXPECT_EQ(host.FilesIn("C:\\M"), Names{"MD001.BAK"});
  // The contents move with the name: "old" is now under the name that held "bak" before.
  EXPECT_EQ(host.GetFile("C:\\M\\MD001.BAK"), "old");
}

TEST(FakeHostTest, FindFilesListsMatching83FilesSorted) {
  FakeHost host;
  // MDATA.1234 has a four-letter extension and LONGNAME1.TXT a nine-letter base. Neither fits the
  // 8.3 form, so the searches below must leave both out.
  for (const char* name : {"MDATA.002", "mdata.001", "MDATA.1234", "MDATA", "MBASE.001", "LONGNAME1.TXT"}) {
    host.SetFile(std::string("C:\\M\\") + name, "");
  }
  // A directory whose name fits the pattern, and a fitting file inside it, show that the search
  // lists plain files only and does not go down into subdirectories.
  host.AddDirectory("C:\\M\\MDATA.DIR");
  host.SetFile("C:\\M\\MDATA.DIR\\MDATA.009", "");
  // The old entry must be gone after the search, which shows that the result replaces the list and
  // is not added to it.
  Names names{"stale"};
  EXPECT_EQ(Search(host, "c:/m/MData.*", names), Listing::kMatches);
  // MDATA has no extension and still fits MDATA.*, as in DOS.
  EXPECT_EQ(names, (Names{"MDATA", "MDATA.001", "MDATA.002"}));
  EXPECT_EQ(Search(host, "C:\\M\\mdata.001", names), Listing::kMatches);
  EXPECT_EQ(names, Names{"MDATA.001"});
  EXPECT_EQ(Search(host, "C:\\M\\*.001", names), Listing::kMatches);
  EXPECT_EQ(names, (Names{"MBASE.001", "MDATA.001"}));
  EXPECT_EQ(Search(host, "C:\\M\\MDATA.DIR", names), Listing::kNoMatch);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(Search(host, "C:\\M\\LONGNAME1.*", names), Listing::kNoMatch);
  EXPECT_EQ(Search(host, "C:\\NONE\\MDATA.*", names), Listing::kNoDirectory);
  // Starting at 1 makes the 0 below a proof that the size was really written for the empty file.
  uint64_t size = 1;
  EXPECT_EQ(SizeOf(host, "C:\\M\\MDATA.002", size), 0);
  EXPECT_EQ(size, 0u);
}

TEST(FakeHostTest, CreateNewStatAndReplace) {
  FakeHost host;
  host.SetFile("C:\\M\\MDATA.001", "old");
  host.SetReadOnly("C:\\M\\MDATA.001", true);
  FileHandle handle = 0;
  // An existing name is reported before its read-only state matters: the code is
  // kFileAlreadyExists, not the access error.
  EXPECT_EQ(host.Open("c:\\m\\mdata.001", OpenMode::kCreateNew, handle), dos::kFileAlreadyExists);
  ASSERT_EQ(host.Open("C:\\M\\NEW.TMP", OpenMode::kCreateNew, handle), dos::kOk);
  ASSERT_EQ(host.Write(handle, 0, "new", 3), dos::kOk);
  FileStat before, fresh, written;
  ASSERT_EQ(StatOf(host, "C:\\M\\MDATA.001", before, Ask::kReadOnly), dos::kOk);
  // Taken after three bytes were written but before the fourth, so that the later write can be
  // seen to move the modified time forward.
  ASSERT_EQ(StatOf(host, "C:\\M\\NEW.TMP", fresh), dos::kOk);
  EXPECT_EQ(host.Replace("C:\\M\\NEW.TMP", "C:\\M\\MDATA.001"), dos::kPathFileAccess);  // still open
  // The refused Replace left the open handle usable. This write at offset 3 brings the size to 4.
  ASSERT_EQ(host.Write(handle, 3, "!", 1), dos::kOk);
  host.Close(handle);
  ASSERT_EQ(StatOf(host, "C:\\M\\NEW.TMP", written), dos::kOk);
  EXPECT_EQ(written.size, 4u);
  EXPECT_GT(written.modified, fresh.modified);
  EXPECT_NE(fresh.identity, before.identity);
  EXPECT_TRUE(before.readOnly);

  // Replace succeeds even though the target is read-only. The source's file, with its identity and
  // bytes, takes over the target name, and the source name is gone afterwards.
  ASSERT_EQ(host.Replace("C:\\M\\NEW.TMP", "C:\\M\\MDATA.001"), dos::kOk);
  FileStat after;
  ASSERT_EQ(StatOf(host, "C:\\M\\MDATA.001", after, Ask::kReadOnly), dos::kOk);
  EXPECT_EQ(after.identity, fresh.identity);
  EXPECT_TRUE(after.readOnly);  // the replaced file's permission
  EXPECT_EQ(host.GetFile("C:\\M\\MDATA.001"), "new!");
  EXPECT_EQ(host.FilesIn("C:\\M"), Names{"MDATA.001"});
  EXPECT_EQ(host.Replace("C:\\M\\NEW.TMP", "C:\\M\\MDATA.001"), dos::kFileNotFound);
  EXPECT_EQ(StatOf(host, "C:\\M\\NEW.TMP", after), dos::kFileNotFound);
  EXPECT_EQ(StatOf(host, "C:\\NONE\\X", after), dos::kPathNotFound);
  EXPECT_EQ(StatOf(host, "C:\\M", after), dos::kPathFileAccess);

  host.SetSymlink("C:\\M\\MDATA.001", true);
  host.SetCaseTwins("C:\\M\\MDATA.001", true);
  ASSERT_EQ(StatOf(host, "C:\\M\\MDATA.001", after, Ask::kCaseTwins), dos::kOk);
  EXPECT_TRUE(after.symlink && after.caseTwins);
  // The same struct is used again while caseTwins is still true in it, so this also shows that
  // Stat clears what was not asked for. The symlink flag is reported without asking.
  ASSERT_EQ(StatOf(host, "C:\\M\\MDATA.001", after), dos::kOk);
  EXPECT_TRUE(after.symlink && !after.caseTwins && !after.readOnly);  // not asked for
}

TEST(FakeHostTest, ReadOnlyDirectoryRefusesEveryChangeOfItsEntries) {
  FakeHost host;
  host.SetFile("C:\\RO\\A.TXT", "a");
  host.SetFile("C:\\RW\\B.TXT", "b");
  host.SetReadOnly("C:\\RO\\", true);
  FileHandle handle = 0;
  // The check is about the directory part of the path, so it takes a file name or a directory with
  // a trailing backslash alike.
  EXPECT_EQ(host.CheckDirectoryWritable("C:\\RO\\A.TXT"), dos::kPathFileAccess);
  EXPECT_EQ(host.CheckDirectoryWritable("C:\\RW\\"), dos::kOk);
  EXPECT_EQ(host.CheckDirectoryWritable("C:\\NONE\\X"), dos::kPathNotFound);
  EXPECT_EQ(host.Open("C:\\RO\\NEW", OpenMode::kReadWrite, handle), dos::kPathFileAccess);
  EXPECT_EQ(host.Open("C:\\RO\\NEW", OpenMode::kCreateNew, handle), dos::kPathFileAccess);
  EXPECT_EQ(host.Remove("C:\\RO\\A.TXT"), dos::kPathFileAccess);
  EXPECT_EQ(host.Rename("C:\\RO\\A.TXT", "C:\\RO\\C.TXT"), dos::kPathFileAccess);
  // The source directory is writable here. The refusal comes from the target directory, whose
  // entries would change.
  EXPECT_EQ(host.Rename("C:\\RW\\B.TXT", "C:\\RO\\B.TXT"), dos::kPathFileAccess);
  EXPECT_EQ(host.Replace("C:\\RW\\B.TXT", "C:\\RO\\A.TXT"), dos::kPathFileAccess);
  EXPECT_EQ(host.FilesIn("C:\\RO"), Names{"A.TXT"});
  EXPECT_EQ(host.GetFile("C:\\RO\\A.TXT"), "a");
  ASSERT_EQ(host.Open("C:\\RO\\A.TXT", OpenMode::kReadWrite, handle), dos::kOk);  // the file itself is writable
  host.Close(handle);
}

TEST(FakeHostTest, DirectoryLockNestsAndAnotherRunsLockRefusesAtOnce) {
  FakeHost host;
  host.AddDirectory("C:\\MSGS");
  host.AddDirectory("C:\\BUSY");
  host.SetLockedByOther("C:\\BUSY\\", true);
  LockHandle lock = 0, nested = 0;
  EXPECT_EQ(host.LockDirectory("C:\\BUSY\\MDATA.001", 600, lock), dos::kPermissionDenied);
  EXPECT_FALSE(host.HoldsLock("C:\\BUSY\\"));
  EXPECT_EQ(host.LockDirectory("C:\\NONE\\", 0, lock), dos::kPathNotFound);
  ASSERT_EQ(host.LockDirectory("C:\\MSGS\\MDATA.001", 0, lock), dos::kOk);
  // A second lock on the same directory gives the same handle, and each lock needs its own unlock:
  // after the first one the directory is still held, after the second it is free.
  ASSERT_EQ(host.LockDirectory("c:\\msgs\\", 0, nested), dos::kOk);
  EXPECT_EQ(nested, lock);
  host.UnlockDirectory(nested);
  EXPECT_TRUE(host.HoldsLock("C:\\MSGS\\X"));
  host.UnlockDirectory(lock);
  EXPECT_FALSE(host.HoldsLock("C:\\MSGS\\X"));
  // The lock leaves no file of its own in the directory listing.
  EXPECT_TRUE(host.FilesIn("C:\\MSGS").empty());
}

TEST(FakeHostTest, ConsoleKeepsBytesAndRecordsColours) {
  FakeHost host;
  host.Write("12\x1d");
  host.SetColor(14, 1);
  host.Write("x\n");
  EXPECT_EQ(host.Console(), "12\x1dx\n");
  // Colored puts a mark where the colour changed, while Console keeps only the bytes written.
  EXPECT_EQ(host.Colored(), "12\x1d{14,1}x\n");
  LocalTime now = host.Now();
  EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.hour, now.minute, now.second}),
            (std::vector<int>{2026, 12, 22, 12, 0, 0}));
  // The fake clock stands at noon, and 12 * 3600 = 43200.
  EXPECT_EQ(now.secondsSinceMidnight, 43200.0);
}

}  // namespace
}  // namespace tidemark
