#include "host/overlay_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host.h"

namespace tidemark {
namespace {

// A real file's bytes, read the way the overlay host reads them.
struct RealBytes {
  std::string bytes;
  int reads = 0;
  OverlayFile::RealReader Reader() {
    return [this](uint64_t offset, void* data, std::size_t size, std::size_t& got) {
      ++reads;
      got = offset < bytes.size() ? std::min<std::size_t>(size, bytes.size() - offset) : 0;
      std::memcpy(data, bytes.data() + offset, got);
      return dos::kOk;
    };
  }
};

std::string Pattern(std::size_t size, char seed) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i * 7 % 61);
  return text;
}

std::string Contents(const OverlayFile& file, RealBytes& real) {
  std::string text(file.length() + 10, '?');
  std::size_t got = 0;
  EXPECT_EQ(file.Read(0, text.data(), text.size(), got, real.Reader()), dos::kOk);
  text.resize(got);
  return text;
}

// Model: the same writes applied to a plain string.
void ApplyToModel(std::string& model, uint64_t offset, const std::string& data) {
  if (model.size() < offset + data.size()) model.resize(offset + data.size(), '\0');
  model.replace(offset, data.size(), data);
}

struct WriteCase {
  uint64_t offset;
  std::size_t size;
};

TEST(OverlayFileTest, WritesOverARealFileReadLikeTheSameWritesOnACopy) {
  RealBytes real{Pattern(20000, 'a')};
  OverlayFile file("C:\\MSGS\\MBASE.001", real.bytes.size());
  std::string model = real.bytes;
  // Inside the real bytes, across piece edges, in place inside a written range,
  // appending, and beyond the end (a gap of zeros).
  const WriteCase writes[] = {{100, 50}, {120, 10}, {140, 200}, {0, 1},      {19990, 30},
                              {20020, 5}, {20100, 9}, {90, 400}, {5000, 9000}, {4999, 2}};
  char seed = 'A';
  for (const WriteCase& write : writes) {
    const std::string data = Pattern(write.size, seed++);
    file.Write(write.offset, data.data(), data.size());
    ApplyToModel(model, write.offset, data);
    ASSERT_EQ(Contents(file, real), model) << "after writing " << write.size << " bytes at " << write.offset;
  }
  EXPECT_EQ(file.length(), model.size());
  // Reads that start and end inside pieces.
  std::string middle(777, '?');
  std::size_t got = 0;
  ASSERT_EQ(file.Read(4321, middle.data(), middle.size(), got, real.Reader()), dos::kOk);
  EXPECT_EQ(middle.substr(0, got), model.substr(4321, 777));
  EXPECT_EQ(file.Read(model.size(), middle.data(), 5, got, real.Reader()), dos::kOk);
  EXPECT_EQ(got, 0u);
}

TEST(OverlayFileTest, OnlyWrittenRangesAreHeld) {
  RealBytes real{Pattern(1 << 20, 'a')};
  OverlayFile file("BIG", real.bytes.size());
  EXPECT_EQ(file.MemoryBytes(), 0u);
  EXPECT_TRUE(file.SameAsReal());
  const std::string record(177, 'x');
  file.Write(177 * 10, record.data(), record.size());
  file.Write(177 * 500, record.data(), record.size());
  EXPECT_EQ(file.MemoryBytes(), 2 * record.size());
  EXPECT_FALSE(file.SameAsReal());
}

TEST(OverlayFileTest, CompactGivesBackWhatEqualsTheRealFile) {
  RealBytes real{Pattern(100000, 'a')};
  // A rebuilt file: written whole, the same as the real one but for one record.
  OverlayFile file;
  file.SetReal("MDATA.001", real.bytes.size());
  std::string rebuilt = real.bytes;
  rebuilt.replace(50000, 177, std::string(177, 'z'));
  rebuilt += "tail beyond the real file";
  for (std::size_t at = 0; at < rebuilt.size(); at += 1000) {
    const std::string part = rebuilt.substr(at, 1000);
    file.Write(at, part.data(), part.size());
  }
  EXPECT_EQ(file.MemoryBytes(), rebuilt.size());
  ASSERT_EQ(file.Compact(real.Reader()), dos::kOk);
  EXPECT_EQ(Contents(file, real), rebuilt);
  // What differs is kept in whole blocks: the changed record's block or two, and the tail.
  EXPECT_LE(file.MemoryBytes(), 2 * 4096 + 25u);
  EXPECT_GE(file.MemoryBytes(), 177 + 25u);

  // Nothing written since: a second compaction reads nothing.
  const int reads = real.reads;
  ASSERT_EQ(file.Compact(real.Reader()), dos::kOk);
  EXPECT_EQ(real.reads, reads);
}

TEST(OverlayFileTest, CompactFindsTextsThatMovedForward) {
  // Texts of varied lengths; the rebuilt file keeps every one but the dropped ones, back to back.
  std::string old;
  std::vector<std::pair<std::size_t, std::size_t>> texts;
  for (int i = 0; i < 300; ++i) {
    const std::size_t length = 100 + (i * 37) % 900;
    texts.emplace_back(old.size(), length);
    old += Pattern(length, static_cast<char>('!' + i % 90));
  }
  RealBytes real{old};
  std::string rebuilt;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i % 4 != 1) rebuilt += old.substr(texts[i].first, texts[i].second);
  }
  rebuilt += "a text of its own, not in the real file at all, but long enough to be worth a piece";
  OverlayFile file;
  file.SetReal("MBASE.001", old.size());
  file.Write(0, rebuilt.data(), rebuilt.size());
  ASSERT_EQ(file.Compact(real.Reader()), dos::kOk);
  EXPECT_EQ(Contents(file, real), rebuilt);
  EXPECT_LT(file.MemoryBytes(), rebuilt.size() / 20);
}

TEST(OverlayFileTest, ARewrittenHeaderFileIsHeldAsItsNewTextPositionsAndReadsAsWritten) {
  // Records of 177 bytes; a pack drops every fifth and writes the rest with new text positions (bytes 119-122).
  constexpr std::size_t kRecord = 177;
  std::string old, rebuilt;
  for (int i = 0; i < 500; ++i) {
    std::string record = Pattern(kRecord, static_cast<char>('!' + i % 90));
    old += record;
    if (i % 5 == 3) continue;
    const uint32_t position = static_cast<uint32_t>(rebuilt.size() * 3 + 1);
    std::memcpy(record.data() + 119, &position, sizeof position);
    rebuilt += record;
  }
  RealBytes real{old};
  OverlayFile file;
  file.SetReal("MDATA.001", old.size());
  for (std::size_t at = 0; at < rebuilt.size(); at += kRecord) file.Write(at, rebuilt.data() + at, kRecord);
  ASSERT_EQ(file.Compact(real.Reader()), dos::kOk);
  EXPECT_EQ(Contents(file, real), rebuilt);
  const std::size_t survivors = rebuilt.size() / kRecord;
  EXPECT_LE(file.MemoryBytes(), 16 * survivors);

  // Nothing dropped: the same length and every record in its place, but not the real file.
  std::string repositioned = old;
  for (std::size_t at = 0; at < old.size(); at += kRecord) repositioned[at + 120] ^= 1;
  OverlayFile inPlace;
  inPlace.SetReal("MDATA.002", old.size());
  inPlace.Write(0, repositioned.data(), repositioned.size());
  ASSERT_EQ(inPlace.Compact(real.Reader()), dos::kOk);
  EXPECT_FALSE(inPlace.SameAsReal());
  EXPECT_LE(inPlace.MemoryBytes(), 16 * old.size() / kRecord);
  EXPECT_EQ(Contents(inPlace, real), repositioned);

  // Writes over the patches: inside one, over its edges, across many records; then compacted again.
  std::string model = rebuilt;
  const WriteCase writes[] = {{119 + 1, 2}, {kRecord + 117, 4}, {2 * kRecord + 121, 3}, {3 * kRecord + 100, 900},
                              {10 * kRecord + 119, 4}};
  char seed = 'A';
  for (const WriteCase& write : writes) {
    const std::string data = Pattern(write.size, seed++);
    file.Write(write.offset, data.data(), data.size());
    ApplyToModel(model, write.offset, data);
    ASSERT_EQ(Contents(file, real), model) << "after writing " << write.size << " bytes at " << write.offset;
  }
  ASSERT_EQ(file.Compact(real.Reader()), dos::kOk);
  EXPECT_EQ(Contents(file, real), model);
  std::string middle(1000, '?');
  std::size_t got = 0;
  ASSERT_EQ(file.Read(5 * kRecord + 120, middle.data(), middle.size(), got, real.Reader()), dos::kOk);
  EXPECT_EQ(middle.substr(0, got), model.substr(5 * kRecord + 120, 1000));
}

TEST(OverlayFileTest, ACopyOfTheRealFileEndsAsTheRealFile) {
  RealBytes real{Pattern(30000, 'q')};
  OverlayFile file;
  file.SetReal("MBASE.002", real.bytes.size());
  file.Write(0, real.bytes.data(), real.bytes.size());
  ASSERT_EQ(file.Compact(real.Reader()), dos::kOk);
  EXPECT_TRUE(file.SameAsReal());
  EXPECT_EQ(Contents(file, real), real.bytes);
}

TEST(OverlayFileTest, AShorterCopyIsNotTheRealFile) {
  RealBytes real{Pattern(30000, 'q')};
  OverlayFile file;
  file.SetReal("MBASE.002", real.bytes.size());
  file.Write(0, real.bytes.data(), 20000);
  ASSERT_EQ(file.Compact(real.Reader()), dos::kOk);
  EXPECT_FALSE(file.SameAsReal());
  EXPECT_EQ(file.MemoryBytes(), 0u);
  EXPECT_EQ(Contents(file, real), real.bytes.substr(0, 20000));
}

}  // namespace
}  // namespace tidemark
