// The crash record's slot checksum: a record an earlier run wrote must check
// out under this build, so the value of a given slot never changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/last_read_progress.h"

namespace tidemark {
namespace {

// Bytes that differ from word to word and from lane to lane.
std::string Pattern(std::size_t size, uint8_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + 37 * i + (i >> 8));
  return bytes;
}

uint64_t ChecksumOfPieces(const std::vector<std::size_t>& sizes) {
  SlotChecksum checksum;
  uint8_t seed = 1;
  for (std::size_t size : sizes) checksum.Add(Pattern(size, seed++));
  return checksum.Value();
}

TEST(SlotChecksumTest, KeepsTheValuesOfRecordsWrittenBefore) {
  struct Case {
    std::vector<std::size_t> pieces;  // a slot header and windows, as the writer adds them
    uint64_t value;
  };
  const Case cases[] = {
      {{}, 4602473621167742562u},
      {{0}, 5004036764372163909u},
      {{7}, 14366013446985452329u},
      {{32}, 8276639104349852438u},
      {{31, 33}, 3462402022495038776u},
      {{1296, 1278, 1278, 1278}, 10044797140151254359u},
      {{38, 1278, 1278, 5, 64}, 14558971101926943159u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChecksumOfPieces(c.pieces), c.value) << "pieces: " << c.pieces.size();
  }
}

TEST(SlotChecksumTest, TellsPiecesOfOtherLengthsOrOrderApart) {
  EXPECT_NE(ChecksumOfPieces({1278, 1278}), ChecksumOfPieces({1278}));
  EXPECT_NE(ChecksumOfPieces({40, 24}), ChecksumOfPieces({24, 40}));
  EXPECT_NE(ChecksumOfPieces({0}), ChecksumOfPieces({}));
}

}  // namespace
}  // namespace tidemark
