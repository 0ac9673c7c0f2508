// CRC-32 with the polynomial of zip and PNG.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidemark {

uint32_t Crc32(std::string_view bytes);

}  // namespace tidemark
