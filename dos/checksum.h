// A checksum that tells a whole file of the program's own from one cut short
// or torn by a power loss.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidemark {

// CRC-32, the polynomial of zip and PNG.
uint32_t Crc32(std::string_view bytes);

}  // namespace tidemark
