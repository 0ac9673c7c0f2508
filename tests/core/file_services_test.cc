// The trap-aware file services: buffering that stays coherent, let-pass and
// fatal failures, and text lines.
#include <gtest/gtest.h>

#include <cerrno>

#include <functional>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"

namespace tidemark {
namespace {

// Runs File, RecordFile, TextReader and the delete, rename and presence calls against a fake host,
// wrapped in a second host that can fail or interrupt an operation chosen by its number. State is
// built on the wrapper, so the services work through it, while the tests place and inspect bytes
// directly on the fake host. Failures come back as codes when they are let pass and otherwise as
// FatalError, whose code, location and cause are compared. Writes may stay in memory until Close,
// so written bytes are looked for on the host after it.
class FileServicesTest : public ::testing::Test {
 protected:
  // The order of these three matters: state is built from faults and faults from host, and members
  // are constructed in the order they are declared.
  FakeHost host;
  FaultInjectingHost faults{host};
  State state{faults};
};

TEST_F(FileServicesTest, BufferedWritesAndReadsStayCoherent) {
  host.SetFile("DATA.BIN", std::string(300000, 'a'));
  File file(state);
  ASSERT_EQ(file.Open("data.bin", OpenMode::kReadWrite), dos::kOk);
  char byte = 0;
  ASSERT_EQ(file.ReadAt(10, &byte, 1), 1u);  // fills the read-ahead window
  file.WriteAt(11, "XY", 2);                 // lands inside the window and stays pending
  file.WriteAt(13, "Z", 1);                  // joins the pending run
  char seen[4] = {};
  ASSERT_EQ(file.ReadAt(10, seen, 4), 4u);
  EXPECT_EQ(std::string(seen, 4), "aXYZ");
  file.Append("END", 3);
  // The length takes in the 3 appended bytes while the file is still open.
  EXPECT_EQ(file.Length(), 300003u);
  char tail[3];
  // Offsets 300001 and 300002 are the last two bytes, N and D, so 2 of the 3 asked for are read.
  EXPECT_EQ(file.ReadAt(300001, tail, 3), 2u);  // short at the end
  file.Close();
  std::string bytes = *host.GetFile("DATA.BIN");
  // After the close the host holds both the pending run and the append. The a before END shows
  // that the append did not overwrite the old last byte.
  EXPECT_EQ(bytes.substr(10, 4), "aXYZ");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "aEND");
}

// The board system appends to a file while the program reads it: the bytes
// past the length the open saw are read from the file, not from a window.
TEST_F(FileServicesTest, ReadsPastTheLengthSeenAtOpenFindWhatWasAppendedSince) {
  host.SetFile("GROWS.BIN", std::string(100, 'a'));
  File file(state);
  ASSERT_EQ(file.Open("grows.bin", OpenMode::kRead), dos::kOk);
  // This first read gives the file a chance to buffer the old contents, which must not hide the
  // growth below.
  EXPECT_EQ(file.View(0, 50), std::string(50, 'a'));
  host.SetFile("GROWS.BIN", std::string(100, 'a') + "NEW");
  // Bytes 90 to 99 lie inside the length seen at open and 100 to 102 past it, so one call has to
  // join both.
  EXPECT_EQ(file.View(90, 13), std::string(10, 'a') + "NEW");
  host.SetFile("GROWS.BIN", std::string(100, 'a') + "NEWER");
  char tail[8] = {};
  // The file is now 105 bytes long, so 4 remain from offset 101; the N stands at 100, just before
  // them.
  EXPECT_EQ(file.ReadAt(101, tail, sizeof tail), 4u);
  EXPECT_EQ(std::string(tail, 4), "EWER");
  EXPECT_EQ(file.Length(), 100u);  // the length stays the one the open saw
  file.Close();
}

TEST_F(FileServicesTest, LetPassOpenLeavesFileUnopenedAndNextOperationIsFatal52) {
  File file(state);
  // Set by hand, since no routine is running; each fatal error below must carry it.
  state.location = 77;
  EXPECT_EQ(file.Open("NOWHERE\\X.DAT", OpenMode::kRead), dos::kPathNotFound);
  // Length answers 0 on an unopened file instead of ending the run.
  EXPECT_EQ(file.Length(), 0u);
  char byte;
  // All uses share the same refused file, so one error must not clear its state for the next.
  // OpenOrEndRun gives the bad file number here too, not the path code that Open returned.
  const std::function<void()> uses[] = {
      [&] { file.ReadAt(0, &byte, 1); },
      [&] { file.WriteAt(0, "x", 1); },
      [&] { file.Sync(); },
      [&] { file.OpenOrEndRun("NOWHERE\\X.DAT", OpenMode::kRead); },
  };
  for (const auto& use : uses) {
    try {
      use();
      // ADD_FAILURE records the failure and goes on, so the remaining uses are still tried.
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.code, dos::kBadFileNumber);
      EXPECT_EQ(error.location, 77);
    }
  }
}

// The fatal error on a file whose open was refused names the refusal with the
// host's reason for it, however many calls of the host came between.
TEST_F(FileServicesTest, TheRefusedOpensReasonStaysWithTheFile) {
  host.SetFile("A.DAT", "a");
  host.SetFile("B.DAT", "b");
  File refused(state);
  // Operation 1 is the first one the wrapper counts; the SetFile calls above go to the inner host
  // and are not counted.
  faults.FailOperation(1, dos::kPathFileAccess, EACCES);
  EXPECT_EQ(refused.Open("A.DAT", OpenMode::kReadWrite), dos::kPathFileAccess);
  // This successful open comes between the refusal and its report; a reason kept for the host
  // instead of for the file would be lost here.
  File other(state);
  EXPECT_EQ(other.Open("B.DAT", OpenMode::kRead), dos::kOk);
  try {
    refused.WriteAt(0, "x", 1);
    // Whichever of the two calls reports the refusal, the error must arrive by the close at the
    // latest.
    refused.Close();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.code, dos::kBadFileNumber);
    EXPECT_EQ(error.cause, dos::kPathFileAccess);
    EXPECT_EQ(error.hostError, EACCES);
  }
}

// A data transfer that fails would, if let pass, drop bytes of a message: even
// a let-pass code ends the run there, naming the routine that was running.
TEST_F(FileServicesTest, FailedWriteOutEndsTheRunAtTheRunningRoutine) {
  host.SetFile("A.DAT", "abc");
  // The second code is one that an open or a delete lets pass; a write-out must not.
  for (int code : {dos::kDiskFull, dos::kPathFileAccess}) {
    File file(state);
    ASSERT_EQ(file.Open("A.DAT", OpenMode::kReadWrite), dos::kOk);
    // The location expected below comes from this mark, so it has to be alive when Close writes
    // out.
    LocationMark mark(state, location::kPackBoard);
    file.WriteAt(3, "d", 1);
    // The byte written above is still in memory, so the next operation is the write that Close
    // makes. Armed before the open, the failure would hit that instead.
    faults.FailOperation(faults.OperationCount() + 1, code);
    try {
      file.Close();
      ADD_FAILURE() << "no fatal error for " << code;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.code, code);
      EXPECT_EQ(error.location, location::kPackBoard);
    }
  }
}

TEST_F(FileServicesTest, LetPassCodesComeBackAndEveryOtherEndsTheRun) {
  struct Case {
    int code;
    bool letPass;
  };
  const Case cases[] = {
      {dos::kFileNotFound, true},  {dos::kFileAlreadyExists, true}, {dos::kBadFileName, true},
      {dos::kPathFileAccess, true}, {dos::kPathNotFound, true},     {dos::kDeviceIoError, false},
      {dos::kDiskFull, false},
  };
  for (const Case& c : cases) {
    // Put back on every pass, so each code meets an existing file.
    host.SetFile("A.DAT", "abc");
    // Counted from the operations so far, so the failure lands on the delete that follows.
    faults.FailOperation(faults.OperationCount() + 1, c.code);
    if (c.letPass) {
      EXPECT_EQ(DeleteFile(state, "A.DAT"), c.code);
    } else {
      EXPECT_THROW((void)DeleteFile(state, "A.DAT"), FatalError) << c.code;
    }
    EXPECT_TRUE(host.HasFile("A.DAT")) << c.code;  // the failed operation had no effect
  }
  // With no failure armed the delete succeeds once, and the second finds no file.
  EXPECT_EQ(DeleteFile(state, "A.DAT"), dos::kOk);
  EXPECT_EQ(DeleteFile(state, "A.DAT"), dos::kFileNotFound);
  EXPECT_EQ(RenameFile(state, "GONE.DAT", "NEW.DAT"), dos::kFileNotFound);
}

TEST_F(FileServicesTest, PresenceTestGivesTheHostsCodes) {
  host.SetFile("CTL\\NIGHT.CTL", "x");
  EXPECT_EQ(TestPresence(state, "ctl\\night.ctl"), dos::kFileAlreadyExists);
  EXPECT_EQ(TestPresence(state, "ctl\\other.ctl"), dos::kFileNotFound);
  // No file was placed in the folder none, so it does not exist, and that gives another code than
  // a missing file in an existing folder.
  EXPECT_EQ(TestPresence(state, "none\\other.ctl"), dos::kPathNotFound);
}

TEST_F(FileServicesTest, StopSignalUnwindsAtTheNextOperation) {
  // The armed operation is the open itself, so the signal leaves it as an exception and not as a
  // returned code.
  faults.InterruptAtOperation(faults.OperationCount() + 1, 15);
  File file(state);
  EXPECT_THROW((void)file.Open("A.DAT", OpenMode::kReadWrite), Interrupted);
}

TEST_F(FileServicesTest, RecordsRoundTheirCountAndReadZerosPastTheEnd) {
  host.SetFile("R.DAT", std::string(10 + 6, 'r'));
  RecordFile records(state, 10);
  ASSERT_EQ(records.Open("R.DAT"), dos::kOk);
  // 16 / 10 = 1.6 rounds to 2: the partial record counts because more than half of it is there.
  EXPECT_EQ(records.RecordCount(), 2);
  char record[10];
  records.Read(2, record);
  // Records are numbered from 1, so record 2 covers bytes 10 to 19. Only 6 of them exist and the
  // other 4 read as zeros.
  EXPECT_EQ(std::string(record, 10), std::string("rrrrrr") + std::string(4, '\0'));
  // Half of 177 is 88.5, so 88 bytes round down to no record and 89 up to one. In the same way 265
  // and 266 lie on either side of 265.5, one record and a half.
  EXPECT_EQ(RecordCountOf(88, 177), 0);
  EXPECT_EQ(RecordCountOf(89, 177), 1);
  EXPECT_EQ(RecordCountOf(265, 177), 1);
  EXPECT_EQ(RecordCountOf(266, 177), 2);
}

// bytes is the whole file as placed on the host; lines is what ReadLine must give for it, in order
// and without line ends.
struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;
};

class TextLinesTest : public FileServicesTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(TextLinesTest, ReadsEveryLineUpToTheEnd) {
  host.SetFile("T.TXT", GetParam().bytes);
  TextReader reader(state);
  ASSERT_EQ(reader.Open("T.TXT"), dos::kOk);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  EXPECT_EQ(lines, GetParam().lines);
  // AtEnd is already true here, so one more ReadLine is an error and not an empty line.
  EXPECT_THROW(reader.ReadLine(), FatalError);
}

// Lines end in CR LF or in LF alone, the last one needs no line end, and an empty line counts.
// Byte 1A ends the text, so the two after it is not returned. The line of 70000 characters must
// come back uncut.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, TextLinesTest,
    ::testing::Values(LinesCase{"one\r\ntwo\r\n", {"one", "two"}}, LinesCase{"one\ntwo", {"one", "two"}},
                      LinesCase{"one\r\n\r\nthree\r\n", {"one", "", "three"}},
                      LinesCase{"one\r\n\x1Atwo\r\n", {"one"}}, LinesCase{"", {}},
                      LinesCase{std::string(70000, 'x') + "\r\nend", {std::string(70000, 'x'), "end"}}));

// The UTF-8 byte-order mark counts only before the first line.
INSTANTIATE_TEST_SUITE_P(
    ByteOrderMark, TextLinesTest,
    ::testing::Values(LinesCase{"\xEF\xBB\xBFone\r\ntwo", {"one", "two"}},
                      LinesCase{"one\r\n\xEF\xBB\xBFtwo", {"one", "\xEF\xBB\xBFtwo"}},
                      LinesCase{"\xEF\xBB\xBF", {}}, LinesCase{"\xEF\xBBx", {"\xEF\xBBx"}},
                      LinesCase{"\xEF\xBB\xBF\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}}));

TEST_F(FileServicesTest, TextFileIsReadAsItWasWhenOpened) {
  host.SetFile("T.TXT", "one\r\n");
  TextReader reader(state);
  ASSERT_EQ(reader.Open("T.TXT"), dos::kOk);
  File writer(state);
  // The append succeeds while the reader has the file open, yet the reader must be at its end
  // after one.
  ASSERT_EQ(writer.Open("T.TXT", OpenMode::kAppend), dos::kOk);
  writer.Append("two\r\n", 5);
  writer.Close();
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(FileServicesTest, PastTheEndIsFatal62) {
  host.SetFile("T.TXT", "only\r\n");
  TextReader reader(state);
  ASSERT_EQ(reader.Open("T.TXT"), dos::kOk);
  reader.ReadLine();
  try {
    reader.ReadLine();
    FAIL() << "no fatal error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.code, dos::kInputPastEnd);
  }
}

}  // namespace
}  // namespace tidemark
