// The calendar of message dates: day numbers counted from 1 January 1987 and
// the two-digit years of packed header dates.
#pragma once

#include <cstdint>

#include "dos/packed_date.h"
#include "dos/local_time.h"

namespace tidemark {

bool IsLeapYear(int16_t year);
// Day 1 is 1 January 1987; years before 1987 add nothing.
int32_t DayNumber(int16_t year, int16_t month, int32_t day);
int32_t TodayDayNumber(const LocalTime& today);
int16_t PackedDateYear(PackedDate date);
int32_t PackedDateDayNumber(PackedDate date);

}  // namespace tidemark
