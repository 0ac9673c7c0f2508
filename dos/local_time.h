// The date and time of day as the clock gives them.
#pragma once

namespace tidemark {

struct LocalTime {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  double secondsSinceMidnight = 0;  // with its fraction
};

}  // namespace tidemark
