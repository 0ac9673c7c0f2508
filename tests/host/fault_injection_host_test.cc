// The fault-injecting wrapper: numbered, typed operations, and a failure, a
// stop signal or a power cut at a chosen one, over a fake or the real host.
#include "tests/support/fault_injection_host.h"

#include <gtest/gtest.h>

#include "tests/host/posix_host_fixture.h"
#include "tests/support/search.h"

namespace tidemark {
namespace {

using Operations = std::vector<Operation>;

// Operations are numbered from 1 in the order they are called, and a failed one uses up its number
// too: open is 1, the two writes 2 and 3, close 4 and rename 5.
TEST(FaultInjectingHostTest, InjectedFailureHasNoEffectAndEveryCallCounts) {
  FakeHost host;
  host.SetFile("A.TXT", "abc");
  FaultInjectingHost faults(host);
  FileHandle handle = 0;
  ASSERT_EQ(faults.Open("a.txt", OpenMode::kReadWrite, handle), dos::kOk);
  faults.FailOperation(2, dos::kDiskFull);
  EXPECT_EQ(faults.Write(handle, 3, "d", 1), dos::kDiskFull);
  EXPECT_EQ(host.GetFile("A.TXT"), "abc");
  // The injected failure hits one operation only. The same write tried again is number 3 and goes
  // through.
  EXPECT_EQ(faults.Write(handle, 3, "d", 1), dos::kOk);
  EXPECT_EQ(host.GetFile("A.TXT"), "abcd");
  faults.Close(handle);

  faults.FailOperation(5, dos::kDeviceIoError);
  EXPECT_EQ(faults.Rename("A.TXT", "b.txt"), dos::kDeviceIoError);
  EXPECT_TRUE(host.HasFile("A.TXT"));
  EXPECT_FALSE(host.HasFile("B.TXT"));
  // Console output passes through without a number, so it is missing from the list below.
  Host(faults).console.Write("not an operation");
  EXPECT_EQ(host.Console(), "not an operation");
  // Names are recorded in upper case, calls on a handle under the name it was opened with, and a
  // rename under its old name.
  EXPECT_EQ(faults.Operations(), (Operations{{OpKind::kOpen, "A.TXT"},
                                             {OpKind::kWrite, "A.TXT"},
                                             {OpKind::kWrite, "A.TXT"},
                                             {OpKind::kClose, "A.TXT"},
                                             {OpKind::kRename, "A.TXT"}}));
  EXPECT_EQ(faults.NumberOf(OpKind::kWrite, "a.txt"), 2);
  // The second write is operation 3. Where nothing fits the answer is 0, which is free for this
  // because numbering starts at 1.
  EXPECT_EQ(faults.NumberOf(OpKind::kWrite, "", 2), 3);
  EXPECT_EQ(faults.NumberOf(OpKind::kWrite, "B.TXT"), 0);
  EXPECT_EQ(faults.CountOf(OpKind::kWrite), 2);
  EXPECT_EQ(ToString(faults.Operations()[4]), "Rename A.TXT");

  // Numbering starts again at 1, so the search is operation 1 and the stat operation 2.
  faults.ResetOperations();
  // Unlike a failure, the signal does not change the operation's own result: the stat succeeds and
  // 15 is pending afterwards.
  faults.InterruptAtOperation(2, 15);
  std::vector<std::string> names;
  EXPECT_EQ(Search(faults, "*.TXT", names), Listing::kMatches);
  EXPECT_EQ(faults.PendingInterrupt(), 0);
  FileStat stat;
  EXPECT_EQ(StatOf(faults, "A.TXT", stat), dos::kOk);
  EXPECT_EQ(faults.PendingInterrupt(), 15);
  EXPECT_EQ(faults.Operations(), (Operations{{OpKind::kFindFiles, "*.TXT"}, {OpKind::kStat, "A.TXT"}}));
}

// The write is never synced. The live file therefore reads "Xbc", while the durable image, which
// is what survives the power cut, still has "abc".
TEST(FaultInjectingHostTest, CrashTakesEffectJustBeforeTheOperation) {
  FakeHost host;
  host.SetFile("C:\\M\\A.TXT", "abc");
  FaultInjectingHost faults(host);
  faults.CrashAtOperation(3);
  FileHandle handle = 0;
  ASSERT_EQ(faults.Open("C:\\M\\A.TXT", OpenMode::kReadWrite, handle), dos::kOk);
  ASSERT_EQ(faults.Write(handle, 0, "X", 1), dos::kOk);
  EXPECT_EQ(faults.Sync(handle), dos::kDeviceIoError);
  EXPECT_TRUE(host.Crashed());
  // After the crash further operations fail as well, but they are still counted, hence 4 below.
  EXPECT_EQ(faults.Remove("C:\\M\\A.TXT"), dos::kDeviceIoError);
  EXPECT_EQ(host.GetFile("C:\\M\\A.TXT"), "Xbc");
  EXPECT_EQ(host.DurableImage().GetFile("C:\\M\\A.TXT"), "abc");
  EXPECT_EQ(faults.OperationCount(), 4);
}

TEST(FaultInjectingHostTest, CrashNeedsAFakeHostUnderneath) {
  FakeHost fake;
  // The plain wrapper hides the fake from the fault injector, which then has nothing to crash. The
  // error comes at the chosen operation, not when the crash is set up.
  FileSystemWrapper plain(fake);
  FaultInjectingHost faults(WithFiles(fake, plain));
  faults.CrashAtOperation(1);
  EXPECT_THROW(PresenceOf(faults, "A.TXT"), std::logic_error);
}

TEST_F(PosixHostTest, FaultInjectionWrapsTheRealHostToo) {
  Put("M/MData.001", "kept");
  FaultInjectingHost faults(posix_);
  faults.FailOperation(1, dos::kDeviceIoError);
  EXPECT_EQ(faults.Remove("c:\\m\\mdata.001"), dos::kDeviceIoError);
  EXPECT_EQ(Get("M/MData.001"), "kept");
  EXPECT_EQ(faults.Remove("c:\\m\\mdata.001"), dos::kOk);
  // The second remove really reached the disk, while the first left the file in place. Both are
  // recorded under the same upper-case DOS name, although the disk spells it MData.001.
  EXPECT_TRUE(HostNames("M").empty());
  EXPECT_EQ(faults.Operations(), (Operations{{OpKind::kRemove, "C:\\M\\MDATA.001"},
                                             {OpKind::kRemove, "C:\\M\\MDATA.001"}}));
}

}  // namespace
}  // namespace tidemark
