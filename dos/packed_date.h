// The three-byte date of a message header: month, day, year within its century.
#pragma once

#include <cstdint>

namespace tidemark {

struct PackedDate {
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t year = 0;
};

}  // namespace tidemark
