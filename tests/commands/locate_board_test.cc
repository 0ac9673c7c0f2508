// The board lookup: a missing board, an empty one removed, the counts shown.
#include "commands/locate_board.h"

#include <gtest/gtest.h>

#include "tests/commands/command_fixture.h"

namespace tidemark::testing {
namespace {

struct CountCase {
  // The length of the header file in bytes; one record takes 177.
  uint64_t size;
  // The quotient without a zero before the point: 100 bytes give `.56...', not `0.56...'.
  const char* text;
};

// The formatter needs only a size, so no board or host is set up.
class FormatMsgCountTable : public ::testing::TestWithParam<CountCase> {};

TEST_P(FormatMsgCountTable, WritesTheCount) { EXPECT_EQ(FormatMsgCount(GetParam().size), GetParam().text); }

// Whole multiples of 177 have no decimal point: 1416 / 177 = 8. Zeros right after the point do not
// use up digits, so 1 byte still shows 5649717514124294 behind its two zeros. The sizes past 32
// bits matter because 4294967296 cut to 32 bits would be 0, and a board of size 0 gets its files
// removed.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatMsgCountTable,
                         ::testing::Values(CountCase{177, "1"}, CountCase{354, "2"}, CountCase{1416, "8"},
                                           CountCase{177 * 32767, "32767"},
                                           CountCase{443, "2.502824858757062"},
                                           CountCase{100, ".5649717514124294"},
                                           CountCase{265, "1.497175141242938"},
                                           // 16 digits end in zeros, which are dropped.
                                           CountCase{247, "1.3954802259887"},
                                           CountCase{17, ".096045197740113"},
                                           // Below 0.1 the same fixed-point form.
                                           CountCase{10, ".05649717514124294"},
                                           CountCase{1, ".005649717514124294"},
                                           CountCase{4294967295u, "24265351.94915254"},
                                           // Beyond 32 bits: a sparse 4 GiB header file is no empty board.
                                           CountCase{uint64_t{1} << 32, "24265351.95480226"},
                                           CountCase{uint64_t{177} << 33, "8589934592"}));

class LocateBoardTest : public CommandTest {
 protected:
  BoardLookup Locate(bool namePath) { return LocateBoard(state, kBoard, kDir, namePath, size); }
  // LocateBoard writes the size here. The start value is no size used by a test, so a lookup that
  // forgot to set it would be noticed.
  uint64_t size = 12345;
};

TEST_F(LocateBoardTest, MissingBoardNamesThePathOnlyWhenAsked) {
  EXPECT_EQ(Locate(true), BoardLookup::kNotFound);
  EXPECT_EQ(Locate(false), BoardLookup::kNotFound);
  // A missing board is announced with `No Msgs', a removed one with `No msgs'; the two lines are
  // not interchangeable.
  EXPECT_EQ(host.Console(), "No Msgs in Board #12 [C:\\MSGS\\]\nNo Msgs in Board #12\n");
  EXPECT_FALSE(WroteAnything());
}

TEST_F(LocateBoardTest, EmptyBoardIsRemovedHeaderFirst) {
  host.SetFile(HeaderPath(kDir, kBoard), "");
  // The header file alone decides whether a board is empty: this text file has content and is
  // removed all the same.
  host.SetFile(TextPath(kDir, kBoard), "old text");
  faults.ResetOperations();
  // The removal line names the path even for the short form.
  EXPECT_EQ(Locate(false), BoardLookup::kRemoved);
  EXPECT_EQ(host.Console(), "No msgs in Board #12 [C:\\MSGS\\]\n");
  EXPECT_TRUE(host.FilesIn(kDir).empty());
  EXPECT_EQ(state.boardHandled[kBoard], 1);
  std::vector<Operation> removes;
  for (const Operation& operation : faults.Operations()) {
    if (operation.kind == OpKind::kRemove) removes.push_back(operation);
  }
  // The header file goes first so that a failure to delete it leaves the text file in place, as
  // the last case of the failure test checks. The log holds the paths in upper case.
  EXPECT_EQ(removes, (std::vector<Operation>{{OpKind::kRemove, "C:\\MSGS\\MDATA.012"},
                                             {OpKind::kRemove, "C:\\MSGS\\MBASE.012"}}));
}

TEST_F(LocateBoardTest, EmptyBoardWithoutTextFileIsRemovedSilently) {
  host.SetFile(HeaderPath(kDir, kBoard), "");
  EXPECT_EQ(Locate(true), BoardLookup::kRemoved);
  // The missing text file adds no line of its own to the console.
  EXPECT_EQ(host.Console(), "No msgs in Board #12 [C:\\MSGS\\]\n");
  EXPECT_FALSE(host.HasFile(HeaderPath(kDir, kBoard)));
}

TEST_F(LocateBoardTest, EmptyBoardOutsideTheTableIsRemovedWithoutAnEntry) {
  host.SetFile(HeaderPath(kDir, 700), "");
  // Board 700 has no entry in boardHandled, so its removal must not index the table. The copy is
  // taken before the call to show that no other entry changed either.
  const auto handled = state.boardHandled;
  EXPECT_EQ(LocateBoard(state, 700, kDir, true, size), BoardLookup::kRemoved);
  EXPECT_EQ(host.Console(), "No msgs in Board #700 [C:\\MSGS\\]\n");
  EXPECT_FALSE(host.HasFile(HeaderPath(kDir, 700)));
  EXPECT_EQ(state.boardHandled, handled);
}

TEST_F(LocateBoardTest, PresentBoardGivesItsSizeAsUnsigned) {
  // 40000 is above the signed 16-bit limit of 32767 and 70000 above the unsigned one of 65535, so
  // a size kept in 16 bits would come back wrong.
  for (uint64_t bytes : {177u, 40000u, 70000u}) {
    host.SetFile(HeaderPath(kDir, kBoard), std::string(bytes, 'h'));
    EXPECT_EQ(Locate(true), BoardLookup::kPresent);
    EXPECT_EQ(size, bytes);
  }
  EXPECT_EQ(host.Console(), "");
  EXPECT_FALSE(WroteAnything());
}

// A look that fails, or an empty board whose files will not go, is never
// taken for a missing board or reported as removed: the board is left, with
// its line, and every file stays.
TEST_F(LocateBoardTest, FailuresLeaveTheBoardWithItsLine) {
  struct Case {
    const char* what;
    // Counted from 1 after the log is reset. The cases follow the order of the lookup's calls:
    // search, size, directory check, removal of the header file.
    int failAt;  // the operation that fails, of the kind below
    OpKind failing;
    // Only an empty board gets as far as the directory check and the removal; the first two cases
    // fail before the size is known.
    bool empty;
    const char* console;
  };
  const std::string left = "Board #12 [C:\\MSGS\\]: ";
  const Case cases[] = {
      {"search refused", 1, OpKind::kFindFiles, false, "cannot find C:\\MSGS\\MData.012: access refused (75)"},
      {"size refused", 2, OpKind::kStat, false, "cannot find C:\\MSGS\\MData.012: access refused (75)"},
      {"directory read-only", 3, OpKind::kCheckDirectoryWritable, true, "cannot write C:\\MSGS\\: access refused (75)"},
      {"header file not deleted", 4, OpKind::kRemove, true, "cannot delete C:\\MSGS\\MData.012: access refused (75)"},
  };
  for (const Case& c : cases) {
    host.ClearConsole();
    // The cases share one host, so both files are set afresh for each.
    host.SetFile(HeaderPath(kDir, kBoard), c.empty ? "" : std::string(kHeaderSize, 'h'));
    host.SetFile(TextPath(kDir, kBoard), "text");
    // Restarts the count, so that failAt refers to the calls of this lookup and not to those of
    // the case before.
    faults.ResetOperations();
    faults.FailOperation(c.failAt, dos::kPathFileAccess);
    EXPECT_EQ(Locate(true), BoardLookup::kLeft) << c.what;
    // Must stop the test, because the next line would otherwise index past the end of the log.
    ASSERT_GE(faults.OperationCount(), c.failAt) << c.what;
    // Makes sure the intended call failed: a host call added to the lookup earlier on would shift
    // the numbers and is caught here.
    EXPECT_EQ(faults.Operations()[c.failAt - 1].kind, c.failing) << c.what;
    const std::string line = left + c.console + "; left as it is";
    // For an empty board the `No msgs' line is out before the removal is tried, so it stands ahead
    // of the failure line.
    EXPECT_EQ(host.Console(), (c.empty ? "No msgs in Board #12 [C:\\MSGS\\]\n \n" : " \n") + line + "\n") << c.what;
    // Only the console is cleared between cases, so the error text is compared by its end.
    EXPECT_TRUE(host.Errors().ends_with("tidemark: " + line + "\n")) << c.what;
    EXPECT_TRUE(host.HasFile(HeaderPath(kDir, kBoard))) << c.what;
    EXPECT_EQ(host.GetFile(TextPath(kDir, kBoard)), "text") << c.what;
  }
}

}  // namespace
}  // namespace tidemark::testing
