// The directory search: outcomes, sorted names, and the size of one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "host/file_system_wrapper.h"
#include "msgbase/file_search.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"

namespace tidemark {
namespace {

// A host that lists a directory in the reverse of the fake host's order.
class ReversedListing : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) override {
    int code = FileSystemWrapper::FindFiles(pattern, names, listing);
    std::reverse(names.begin(), names.end());
    return code;
  }
};

class FileSearchTest : public ::testing::Test {
 protected:
  FileSearchTest() {
    host.SetFile("C:\\MSGS\\MData.007", std::string(70000, 'h'));
    host.SetFile("C:\\MSGS\\mdata.012", std::string(40000, 'h'));
    host.SetFile("C:\\MSGS\\MData.003", "");
    host.SetFile("C:\\MSGS\\MBase.007", "t");
    host.AddDirectory("C:\\MSGS\\MDATA.DIR");
  }
  FakeHost host;
  FaultInjectingHost faults{host};
  ReversedListing reversed{faults};
  State state{WithFiles(faults, reversed)};
};

TEST_F(FileSearchTest, Outcomes) {
  struct Case {
    std::string pattern;
    SearchOutcome outcome;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", SearchOutcome::kNoSuchFile, {}},
      {"C:\\NOWHERE\\MData.*", SearchOutcome::kNoSuchDirectory, {}},
      {"C:\\MSGS\\MData.999", SearchOutcome::kNoSuchFile, {}},
      {"C:\\MSGS\\MDATA.DIR", SearchOutcome::kNoSuchFile, {}},  // a directory is not an ordinary file
      {"c:\\msgs\\mdata.007", SearchOutcome::kFound, {"MDATA.007"}},
      {"C:\\MSGS\\MData.*", SearchOutcome::kFound, {"MDATA.003", "MDATA.007", "MDATA.012"}},
  };
  for (const Case& c : cases) {
    const SearchResult result = FindFiles(state, c.pattern);
    EXPECT_EQ(result.outcome, c.outcome) << c.pattern;
    EXPECT_EQ(result.names, c.names) << c.pattern;
  }
}

TEST_F(FileSearchTest, SizeOfOneFile) {
  const std::pair<std::string, std::optional<uint64_t>> cases[] = {
      {"C:\\MSGS\\MData.007", 70000},  // beyond 16 bits
      {"c:\\msgs\\MDATA.012", 40000},
      {"C:\\MSGS\\MData.003", 0},
      {"C:\\MSGS\\MData.999", std::nullopt},
      {"C:\\MSGS\\MDATA.DIR", std::nullopt},
      {"C:\\NOWHERE\\MData.007", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, size] : cases) {
    const FileSizeResult found = FindFileSize(state, path);
    EXPECT_EQ(found ? std::optional<uint64_t>(found.size) : std::nullopt, size) << path;
    EXPECT_NE(found.outcome, SearchOutcome::kFailed) << path;
  }
}

// A search or a size that fails is a failure, never a missing file: a board
// lookup would take that for no board. A let-pass code comes back with the
// outcome; any other ends the run.
TEST_F(FileSearchTest, AFailedLookIsAFailureNotAMissingFile) {
  struct Case {
    const char* what;
    int failAt;  // 1: the search, 2: the size
    int code;
  };
  const Case cases[] = {{"search refused", 1, 75}, {"size refused", 2, 75}};
  for (const Case& c : cases) {
    faults.ResetOperations();
    faults.FailOperation(c.failAt, c.code);
    const FileSizeResult found = FindFileSize(state, "C:\\MSGS\\MData.007");
    EXPECT_EQ(found.outcome, SearchOutcome::kFailed) << c.what;
    EXPECT_EQ(found.code, c.code) << c.what;
    EXPECT_FALSE(found) << c.what;
  }
  faults.ResetOperations();
  faults.FailOperation(1, 75);
  const SearchResult listed = FindFiles(state, "C:\\MSGS\\MData.*");
  EXPECT_EQ(listed.outcome, SearchOutcome::kFailed);
  EXPECT_TRUE(listed.names.empty());
  faults.ResetOperations();
  faults.FailOperation(1, 57);
  EXPECT_THROW(FindFiles(state, "C:\\MSGS\\MData.*"), FatalError);
}

}  // namespace
}  // namespace tidemark
