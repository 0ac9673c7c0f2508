#include "dos/crc32.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tidemark {
namespace {

// Known answers of the zip and PNG CRC-32.
TEST(Crc32Test, GivesTheKnownAnswers) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  const struct {
    std::string bytes;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {everyByte, 0x29058C73u},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc32(c.bytes), c.crc) << c.bytes.size() << " bytes";
}

// A file checksummed in pieces gives the checksum of the whole, wherever it is cut.
TEST(Crc32Test, GoesOnFromAPieceBefore) {
  const std::string bytes = "The quick brown fox jumps over the lazy dog";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    EXPECT_EQ(Crc32(bytes.substr(cut), Crc32(bytes.substr(0, cut))), 0x414FA339u) << cut;
  }
}

// The CRC by its definition, a bit at a time.
uint32_t BitByBit(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<uint8_t>(byte);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// A long buffer taken whole and in pieces of every length around a step of
// the table method, each beginning anywhere in a word, gives the CRC of its definition.
TEST(Crc32Test, AgreesWithTheDefinitionOverALongBufferInPieces) {
  std::string bytes(100003, '\0');
  uint32_t seed = 12345;
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 23);
  }
  const uint32_t expected = BitByBit(bytes);
  EXPECT_EQ(Crc32(bytes), expected);
  const std::vector<std::size_t> pieces[] = {
      {1}, {3, 5}, {7, 8, 9}, {15, 16, 17, 31, 32, 33}, {4096 + 3}, {1, 65536, 2}, {bytes.size()},
  };
  for (const std::vector<std::size_t>& lengths : pieces) {
    uint32_t crc = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
      const std::size_t length = lengths[i % lengths.size()];
      crc = Crc32(std::string_view(bytes).substr(at, length), crc);
      at += length;
    }
    EXPECT_EQ(crc, expected) << "pieces from " << lengths.front() << " bytes";
  }
}

}  // namespace
}  // namespace tidemark
