#include "dos/crc32.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tidemark
