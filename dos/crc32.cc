// CRC-32 with the polynomial of zip and PNG, sixteen bytes a step.
#include "dos/crc32.h"

#include <array>
#include <cstddef>

#include "dos/little_endian.h"

namespace tidemark {
namespace {

constexpr std::size_t kStep = 16;

// Table s gives the CRC of a byte followed by s zero bytes, so that the
// sixteen bytes of a step are looked up side by side rather than one after
// another: a pass's crash records run to tens of megabytes.
using Tables = std::array<std::array<uint32_t, 256>, kStep>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t s = 1; s < kStep; ++s) {
    for (uint32_t n = 0; n < 256; ++n) t[s][n] = (t[s - 1][n] >> 8) ^ t[0][t[s - 1][n] & 0xFF];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// The table lookups of the word that lies `ahead` words before the step's last.
uint32_t Spread(uint32_t word, std::size_t ahead) {
  const auto& t = kTables;
  const std::size_t s = 4 * ahead;
  return t[s + 3][word & 0xFF] ^ t[s + 2][(word >> 8) & 0xFF] ^ t[s + 1][(word >> 16) & 0xFF] ^ t[s][word >> 24];
}

}  // namespace

uint32_t Crc32(std::string_view bytes) { return Crc32(bytes, 0); }

uint32_t Crc32(std::string_view bytes, uint32_t soFar) {
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  uint32_t crc = soFar ^ 0xFFFFFFFFu;
  for (; left >= kStep; left -= kStep, at += kStep) {
    crc = Spread(crc ^ LoadLittleEndian<uint32_t>(at), 3) ^ Spread(LoadLittleEndian<uint32_t>(at + 4), 2) ^
          Spread(LoadLittleEndian<uint32_t>(at + 8), 1) ^ Spread(LoadLittleEndian<uint32_t>(at + 12), 0);
  }
  for (; left > 0; --left, ++at) crc = kTables[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace tidemark
