// The directory search: outcomes, sorted names, and the size of one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/host_wrapper.h"
#include "msgbase/file_search.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"

namespace tidemark {
namespace {

// A host that lists a directory in the reverse of the fake host's order.
class ReversedListing : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  int FindFiles(std::string_view pattern, std::vector<std::string>& names) override {
    int code = HostWrapper::FindFiles(pattern, names);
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
  State state{reversed};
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
  for (const auto& [path, size] : cases) EXPECT_EQ(FindFileSize(state, path), size) << path;
}

TEST_F(FileSearchTest, AFileWhoseSizeCannotBeReadIsNotFound) {
  faults.FailOperation(2, 75);  // the search succeeds, the size fails
  EXPECT_EQ(FindFileSize(state, "C:\\MSGS\\MData.007"), std::nullopt);
  EXPECT_EQ(faults.Operations(), (std::vector<Operation>{{OpKind::kFindFiles, "C:\\MSGS\\MDATA.007"},
                                                         {OpKind::kFileSize, "C:\\MSGS\\MDATA.007"}}));
}

}  // namespace
}  // namespace tidemark
