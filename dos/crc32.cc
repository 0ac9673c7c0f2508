// CRC-32 with the polynomial of zip and PNG, eight bytes a step.
#include "dos/crc32.h"

#include <array>
#include <cstddef>

#include "dos/little_endian.h"

namespace tidemark {

uint32_t Crc32(std::string_view bytes) { return Crc32(bytes, 0); }

uint32_t Crc32(std::string_view bytes, uint32_t soFar) {
  // Eight tables, so that a step takes eight bytes: a pass's crash records run to tens of megabytes.
  static const auto tables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::size_t s = 1; s < t.size(); ++s) {
      for (uint32_t n = 0; n < 256; ++n) t[s][n] = (t[s - 1][n] >> 8) ^ t[0][t[s - 1][n] & 0xFF];
    }
    return t;
  }();
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  uint32_t crc = soFar ^ 0xFFFFFFFFu;
  for (; left >= 8; left -= 8, at += 8) {
    const uint32_t low = crc ^ static_cast<uint32_t>(ReadLittleEndian(at, 4));
    const auto high = static_cast<uint32_t>(ReadLittleEndian(at + 4, 4));
    crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
          tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
          tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
  }
  for (; left > 0; --left, ++at) crc = tables[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace tidemark
