#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/support/fake_host.h"
#include "msgbase/file_search.h"

namespace tidemark {
namespace {

class FileSearchTest : public ::testing::Test {
 protected:
  FileSearchTest() {
    host.SetFile("C:\\MSGS\\MData.007", std::string(70000, 'h'));
    host.SetFile("C:\\MSGS\\mdata.012", std::string(40000, 'h'));
    host.SetFile("C:\\MSGS\\MBase.007", "t");
    host.AddDirectory("C:\\MSGS\\MDATA.DIR");
  }
  std::string FoundName() {
    std::string text(12, ' ');
    int16_t count = FoundFileName(state, text);
    return text.substr(0, static_cast<std::size_t>(count));
  }
  FakeHost host;
  State state{host};
};

TEST_F(FileSearchTest, ResultCodes) {
  const std::pair<std::string, int16_t> cases[] = {
      {"", -1},
      {"C:\\NOWHERE\\MData.*", 3},
      {"C:\\MSGS\\MData.999", 2},
      {"C:\\MSGS\\MDATA.DIR", 2},  // a directory is not an ordinary file
      {"c:\\msgs\\mdata.007", 0},
  };
  for (const auto& [pattern, code] : cases) EXPECT_EQ(FindFirstFile(state, pattern, 0), code) << pattern;
}

TEST_F(FileSearchTest, WalksTheMatchesInUpperCaseThenReports18) {
  ASSERT_EQ(FindFirstFile(state, "C:\\MSGS\\MData.*", 0), 0);
  EXPECT_EQ(FoundName(), "MDATA.007");
  ASSERT_EQ(FindNextFile(state), 0);
  EXPECT_EQ(FoundName(), "MDATA.012");
  EXPECT_EQ(FindNextFile(state), 18);
  EXPECT_EQ(FindNextFile(state), 18);
}

TEST_F(FileSearchTest, FoundFileNameNeedsTwelveCharacters) {
  ASSERT_EQ(FindFirstFile(state, "C:\\MSGS\\MData.007", 0), 0);
  std::string shortText = "abcdefghijk";
  EXPECT_EQ(FoundFileName(state, shortText), -1);
  EXPECT_EQ(shortText, "abcdefghijk");
  std::string longText = "abcdefghijklmn";
  EXPECT_EQ(FoundFileName(state, longText), 9);
  EXPECT_EQ(longText, "MDATA.007jklmn");
}

TEST_F(FileSearchTest, FoundFileSizeInSignedHalves) {
  const std::tuple<std::string, int16_t, int16_t> cases[] = {
      {"C:\\MSGS\\MData.007", 4464, 1},
      {"C:\\MSGS\\MData.012", -25536, 0},
  };
  for (const auto& [name, low, high] : cases) {
    ASSERT_EQ(FindFirstFile(state, name, 0), 0);
    int16_t gotLow = 0;
    int16_t gotHigh = 0;
    FoundFileSize(state, gotLow, gotHigh);
    EXPECT_EQ(gotLow, low) << name;
    EXPECT_EQ(gotHigh, high) << name;
  }
}

}  // namespace
}  // namespace tidemark
