// Date_Delete: which messages are old, and the trim that follows.
#include <gtest/gtest.h>

#include "dos/calendar.h"
#include "commands/date_delete.h"
#include "tests/commands/command_fixture.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

class DateDeleteTest : public CommandTest {
 protected:
  // One message per age in days, subjects "a<age>".
  void PutAges(std::initializer_list<int> ages) {
    std::vector<TestMessage> messages;
    for (int age : ages) {
      messages.push_back(Dated(DaysAgo(age)));
      messages.back().subject = "a" + std::to_string(age);
    }
    Put(messages);
  }
  static constexpr const char* kSearching = "Searching board #12 [C:\\MSGS\\] (";
};

TEST_F(DateDeleteTest, YesterdayIsOldForOneDayTodayIsNot) {
  PutAges({1, 0});
  DateDelete(state, kBoard, kDir, 1);
  EXPECT_EQ(host.Console(), std::string(kSearching) + "2 msgs) for old msgs...\n"
                                "Trimming board #12 [C:\\MSGS\\] (2 msgs) to 1 msgs...Board #12 adjusted to 1 msgs.\n");
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"a0"}));
}

TEST_F(DateDeleteTest, EverythingUpToTheLastOldRecordGoes) {
  // Limit 30: record 3 is the last old one; record 2 goes although recent,
  // record 4 stays although older than record 2.
  PutAges({40, 5, 31, 29, 0, -3});
  state.deleteBackups = 1;
  DateDelete(state, kBoard, kDir, 30);
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"a29", "a0", "a-3"}));
  EXPECT_TRUE(host.Console().ends_with("to 3 msgs...Board #12 adjusted to 3 msgs.\n"));
  EXPECT_FALSE(HasBackups());
}

TEST_F(DateDeleteTest, NoOldMessageChangesNothing) {
  PutAges({29, 2, -400});  // one dated after today
  DateDelete(state, kBoard, kDir, 30);
  EXPECT_EQ(host.Console(), std::string(kSearching) + "3 msgs) for old msgs...\nNo old msgs found.\n");
  ExpectUntouched();
}

TEST_F(DateDeleteTest, EveryRecordOldEmptiesTheBoard) {
  PutAges({90, 60, 31});
  DateDelete(state, kBoard, kDir, 30);
  EXPECT_EQ(host.Console(), std::string(kSearching) + "3 msgs) for old msgs...\n"
                                "Trimming board #12 [C:\\MSGS\\] (3 msgs) to 0 msgs...Board #12 adjusted to 0 msgs.\n");
  EXPECT_EQ(Headers(), "");
  EXPECT_EQ(Texts(), "");
}

TEST_F(DateDeleteTest, DateBefore1987CountsFromItsOwnYear) {
  // 15 June 1985 has day number 166, so it is old for nearly any limit. A
  // damaged month of 200 in this year counts as the first of next year.
  const PackedDate today = DaysAgo(0);
  const PackedDate damaged{200, 1, today.year};
  Put({Dated({6, 15, 85}), Dated(today), Dated(damaged)});
  DateDelete(state, kBoard, kDir, 5000);
  const std::vector<MsgHeader> left = HeaderRecords();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].date().day, today.day);
  EXPECT_EQ(left[1].date().month, 200);
}

TEST_F(DateDeleteTest, OddLengthShowsAFractionAndSearchesTheRoundedCount) {
  PutAges({50, 0, 40});
  PutHeaderBytes(board.headers.substr(0, 2 * kHeaderSize + 100));
  DateDelete(state, kBoard, kDir, 30);
  EXPECT_TRUE(host.Console().starts_with(std::string(kSearching) + "2.56497175141243 msgs) for old msgs...\n"))
      << host.Console();
  // Record 3 is partial but its date is whole: it is the last old one, so
  // the board is emptied.
  EXPECT_TRUE(host.Console().ends_with("to 0 msgs...Board #12 adjusted to 0 msgs.\n"));
}

TEST_F(DateDeleteTest, AgeLimitBeyondDayOneIsInvalid) {
  PutAges({40});
  const int32_t today = TodayDayNumber(host.Now());
  DateDelete(state, kBoard, kDir, static_cast<int16_t>(today + 1));
  EXPECT_EQ(host.Console(), "Invalid number of days given\n");
  ExpectUntouched();
  host.ClearConsole();
  DateDelete(state, kBoard, kDir, static_cast<int16_t>(today));
  EXPECT_EQ(host.Console(), std::string(kSearching) + "1 msgs) for old msgs...\nNo old msgs found.\n");
}

}  // namespace
}  // namespace tidemark::testing
