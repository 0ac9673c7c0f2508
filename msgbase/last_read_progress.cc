// The crash record of the user-file pass.
#include "msgbase/last_read_progress.h"

#include "core/error_trap.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/pack_journal.h"
#include "msgbase/user_file.h"

namespace tidemark {
namespace {

constexpr std::string_view kMagic = "TMLR";
// Magic, journal checksum, chunk index, first record, records, board count.
constexpr std::size_t kFixedHeader = 4 + 4 + 4 + 4 + 4 + 2;
constexpr std::size_t kChecksumSize = 4;
// The second slot begins past the largest record the first can hold.
constexpr uint64_t kSlotStride = kChunkSpanBudget + kFixedHeader + 2 * kFernUserFile.boardsCovered + kChecksumSize;

uint64_t SlotOffset(uint32_t index) { return (index % 2) * kSlotStride; }

uint32_t Field(std::string_view bytes, std::size_t at, std::size_t width) {
  return static_cast<uint32_t>(ReadLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + at, width));
}

}  // namespace

std::size_t LastReadChunk::SpanLength(const std::vector<int16_t>& boards) {
  return boards.empty() ? 0 : 2 * static_cast<std::size_t>(boards.back() - boards.front() + 1);
}

LastReadChunk::LastReadChunk(uint32_t journalChecksum, uint32_t index, uint32_t firstRecord, uint32_t records,
                             const std::vector<int16_t>& boards)
    : journalChecksum_(journalChecksum), index_(index), firstRecord_(firstRecord), records_(records), boards_(boards) {
  bytes_ = kMagic;
  AppendLittleEndian(bytes_, 4, journalChecksum);
  AppendLittleEndian(bytes_, 4, index);
  AppendLittleEndian(bytes_, 4, firstRecord);
  AppendLittleEndian(bytes_, 4, records);
  AppendLittleEndian(bytes_, 2, boards.size());
  for (int16_t board : boards) AppendLittleEndian(bytes_, 2, static_cast<uint16_t>(board));
  bytes_.resize(bytes_.size() + records * spanLength() + kChecksumSize, '\0');
}

std::size_t LastReadChunk::SpanAt(uint32_t record) const {
  return kFixedHeader + 2 * boards_.size() + record * spanLength();
}

const std::string& LastReadChunk::Sealed() {
  const std::size_t body = bytes_.size() - kChecksumSize;
  StoreLittleEndian(reinterpret_cast<uint8_t*>(bytes_.data()) + body, kChecksumSize,
                    Crc32(std::string_view(bytes_).substr(0, body)));
  return bytes_;
}

std::optional<LastReadChunk> LastReadChunk::Decode(std::string_view bytes) {
  if (bytes.size() < kFixedHeader || !bytes.starts_with(kMagic)) return std::nullopt;
  LastReadChunk chunk;
  chunk.journalChecksum_ = Field(bytes, 4, 4);
  chunk.index_ = Field(bytes, 8, 4);
  chunk.firstRecord_ = Field(bytes, 12, 4);
  chunk.records_ = Field(bytes, 16, 4);
  const std::size_t boards = Field(bytes, 20, 2);
  if (bytes.size() < kFixedHeader + 2 * boards) return std::nullopt;
  for (std::size_t b = 0; b < boards; ++b) {
    chunk.boards_.push_back(static_cast<int16_t>(Field(bytes, kFixedHeader + 2 * b, 2)));
  }
  // Ascending boards within the larger table keep the spans' length in bounds.
  for (std::size_t b = 0; b < boards; ++b) {
    const int16_t board = chunk.boards_[b];
    if (board < 0 || board >= kFernUserFile.boardsCovered || (b > 0 && board <= chunk.boards_[b - 1])) {
      return std::nullopt;
    }
  }
  const uint64_t length = kFixedHeader + 2 * boards + uint64_t{chunk.records_} * chunk.spanLength() + kChecksumSize;
  if (boards == 0 || bytes.size() < length) return std::nullopt;
  const std::size_t body = static_cast<std::size_t>(length) - kChecksumSize;
  if (Field(bytes, body, kChecksumSize) != Crc32(bytes.substr(0, body))) return std::nullopt;
  chunk.bytes_ = bytes.substr(0, static_cast<std::size_t>(length));
  return chunk;
}

std::string LastReadProgressName(std::string_view path) { return std::string(path) + "LASTREAD.JNL"; }

void WriteChunkRecord(File& progress, LastReadChunk& chunk) {
  const std::string& bytes = chunk.Sealed();
  progress.WriteAt(SlotOffset(chunk.index()), bytes.data(), bytes.size());
  progress.Sync();
}

ProgressFound FindChunkRecord(State& state, std::string_view path, uint32_t journalChecksum,
                              std::optional<LastReadChunk>& latest) {
  const std::string name = LastReadProgressName(path);
  FileStat stat;
  const int looked = StatFile(state, name, stat);
  if (looked == dos::kFileNotFound) return ProgressFound::kNone;
  File progress(state);
  if (looked != dos::kOk || progress.Open(name, OpenMode::kRead) != dos::kOk) return ProgressFound::kUnreadable;
  latest.reset();
  std::string slot;
  for (uint32_t index : {0u, 1u}) {
    slot.resize(static_cast<std::size_t>(kSlotStride));
    slot.resize(progress.ReadAt(SlotOffset(index), slot.data(), slot.size()));
    std::optional<LastReadChunk> chunk = LastReadChunk::Decode(slot);
    if (!chunk || chunk->journalChecksum() != journalChecksum || chunk->index() % 2 != index) continue;
    if (!latest || chunk->index() > latest->index()) latest = std::move(chunk);
  }
  progress.Close();
  return latest ? ProgressFound::kThisBatch : ProgressFound::kStale;
}

}  // namespace tidemark
