// Day numbers and packed dates against the calendar.
#include "dos/calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tidemark {
namespace {

// Checks DayNumber, which counts 1 January 1987 as day 1, against fixed dates and against the
// std::chrono calendar, then the numbers given for packed dates and for the clock's date. Years
// before 1987 are counted within their own year, so their numbers overlap those of 1987 and cannot
// order dates across years.
struct DayCase {
  int16_t year;
  int16_t month;
  int32_t day;
  int32_t expected;
};

class DayNumberTable : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayNumberTable, GivesTheDayNumber) {
  const DayCase& c = GetParam();
  EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
}

// 1 March 1988 comes after the 365 days of 1987 and then 31 and 29 days, which makes it 426. Day 0
// of that month gives 425, the number of 29 February.
INSTANTIATE_TEST_SUITE_P(Dates, DayNumberTable,
                         ::testing::Values(DayCase{1987, 1, 1, 1}, DayCase{1987, 12, 31, 365},
                                           DayCase{1988, 1, 1, 366}, DayCase{1988, 3, 1, 426},
                                           DayCase{1989, 6, 15, 897}, DayCase{2000, 1, 1, 4749},
                                           DayCase{2000, 3, 1, 4809},
                                           // Years before 1987 count from the start of their own year.
                                           DayCase{1986, 12, 31, 365}, DayCase{1984, 3, 1, 61},
                                           DayCase{1980, 1, 1, 1},
                                           // A day of 0 is the day before the first of the month.
                                           DayCase{1988, 3, 0, 425}));

TEST(DayNumber, AgreesWithTheCalendarFrom1987To2079) {
  using namespace std::chrono;
  const sys_days first = year{1987} / January / 1;
  for (sys_days d = first; d <= sys_days{year{2079} / December / 31}; d += days{1}) {
    year_month_day ymd{d};
    const auto y = static_cast<int16_t>(static_cast<int>(ymd.year()));
    const auto m = static_cast<int16_t>(static_cast<unsigned>(ymd.month()));
    const auto dd = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
    // d - first is 0 on the first day while DayNumber starts at 1, hence the + 1. The ASSERT stops
    // at the first wrong day instead of reporting each later one as well.
    ASSERT_EQ(DayNumber(y, m, dd), (d - first).count() + 1) << y << "-" << m << "-" << dd;
  }
}

TEST(DayNumber, LeapDayOnlyInLeapYears) {
  EXPECT_EQ(DayNumber(1988, 3, 1), DayNumber(1988, 2, 29) + 1);
  // 2100 divides by 100 but not by 400, so it has no 29 February and 1 March follows the 28th.
  EXPECT_EQ(DayNumber(2100, 3, 1), DayNumber(2100, 2, 28) + 1);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(1988));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(1987));
}

TEST(DayNumber, MonthOutsideTheTableStaysInsideIt) {
  // Month 0 (or below) adds no months and no leap day.
  EXPECT_EQ(DayNumber(1988, 0, 5), DayNumber(1988, 1, 5));
  EXPECT_EQ(DayNumber(1988, -7, 5), DayNumber(1988, 1, 5));
  // Above 12 the whole year counts, leap day included.
  EXPECT_EQ(DayNumber(1988, 13, 1), DayNumber(1989, 1, 1));
  // The 365 days of 1987 and the 366 of 1988 come before, so both sides are 732. 255 is the
  // largest month a byte can hold.
  EXPECT_EQ(DayNumber(1988, 255, 1), DayNumber(1989, 1, 1));
}

TEST(PackedDate, YearByteNamesItsCentury) {
  EXPECT_EQ(PackedDateYear({1, 1, 0}), 2000);
  EXPECT_EQ(PackedDateYear({1, 1, 79}), 2079);
  EXPECT_EQ(PackedDateYear({1, 1, 80}), 1980);
  EXPECT_EQ(PackedDateYear({1, 1, 99}), 1999);
  // The byte is added to 1900 as it is for 80 and 99, so 150 gives 2050 and is not refused.
  EXPECT_EQ(PackedDateYear({1, 1, 150}), 2050);  // a damaged byte
  EXPECT_EQ(PackedDateDayNumber({3, 1, 88}), 426);
  EXPECT_EQ(PackedDateDayNumber({3, 1, 0}), 4809);
  // Byte 84 is 1984, before 1987, so the count stays within the year: 31 + 29 + 1 = 61.
  EXPECT_EQ(PackedDateDayNumber({3, 1, 84}), 61);
}

TEST(TodayDayNumber, TakesTheDateOfTheClock) {
  LocalTime now;
  now.year = 2000;
  now.month = 3;
  now.day = 1;
  // A late hour must not push the number on to the next day.
  now.hour = 23;
  EXPECT_EQ(TodayDayNumber(now), 4809);
}

}  // namespace
}  // namespace tidemark
