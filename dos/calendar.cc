// Day numbers and packed dates.
#include "dos/calendar.h"

#include <array>

namespace tidemark {

namespace {
constexpr int16_t kFirstCountedYear = 1987;
// Days of each month, 1 to 12 (entry 0 unused); February has 28.
constexpr std::array<int16_t, 13> kMonthDays = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace

bool IsLeapYear(int16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DayNumber(int16_t year, int16_t month, int32_t day) {
  int32_t total = 0;
  for (int y = kFirstCountedYear; y < year; ++y) total += IsLeapYear(static_cast<int16_t>(y)) ? 366 : 365;
  // A damaged header can hold any month: stay inside the table, so a month
  // above 12 counts the whole year and one below 1 counts nothing.
  for (int m = 1; m < month && m <= 12; ++m) total += kMonthDays[m];
  if (IsLeapYear(year) && month > 2) total += 1;
  return day + total;
}

int32_t TodayDayNumber(const LocalTime& today) {
  return DayNumber(static_cast<int16_t>(today.year), static_cast<int16_t>(today.month), today.day);
}

int16_t PackedDateYear(PackedDate date) {
  return static_cast<int16_t>(date.year < 80 ? 2000 + date.year : 1900 + date.year);
}

int32_t PackedDateDayNumber(PackedDate date) {
  return DayNumber(PackedDateYear(date), date.month, date.day);
}

}  // namespace tidemark
