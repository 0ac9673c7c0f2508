// CRC-32 with the polynomial of zip and PNG.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidemark {

uint32_t Crc32(std::string_view bytes);
// The CRC-32 of what gave soFar followed by bytes, for a file written in pieces.
uint32_t Crc32(std::string_view bytes, uint32_t soFar);

}  // namespace tidemark
