#pragma once

#include <array>
#include <cstdint>

#include "dos/packed_date.h"
#include "dos/local_time.h"

namespace tidemark {

// Days of each month, 1 to 12 (entry 0 unused); February has 28.
extern const std::array<int16_t, 13> MonthTable;

bool IsLeapYear(int16_t year);
// Day 1 is 1 January 1987; years before 1987 add nothing.
int32_t DayNumber(int16_t year, int16_t month, int32_t day);
int32_t TodayDayNumber(const LocalTime& today);
int16_t PackedDateYear(PackedDate date);
int32_t PackedDateDayNumber(PackedDate date);

}  // namespace tidemark
