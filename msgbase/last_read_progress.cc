// The crash record of the user-file pass.
#include "msgbase/last_read_progress.h"

#include <algorithm>
#include <bit>

#include "core/error_trap.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/user_file.h"

namespace tidemark {
namespace {

// The second format. A record of the first ("TMLR", chunks of 1 MiB in fixed
// slots) is one an earlier build's pass began: this build cannot tell which
// pointers it renumbered, so it reads as a record that cannot be read.
constexpr std::string_view kMagic = "TML2";
constexpr std::string_view kFirstMagic = "TMLR";
// Magic, records per span, slot stride, checksum.
constexpr std::size_t kFileHeader = 4 + 4 + 8 + 4;
// Journal checksum, span index, first record, records, board count; the boards follow.
constexpr std::size_t kSlotFixed = 4 + 4 + 4 + 4 + 2;
constexpr std::size_t kChecksumSize = 4;  // of the file's header
constexpr std::size_t kSlotChecksumSize = 8;
// No pass writes a slot this large: a header claiming more is not one of ours.
constexpr uint64_t kLargestStride = uint64_t{1} << 34;

std::size_t SlotHeaderBytes(std::size_t boards) { return kSlotFixed + 2 * boards; }

uint64_t SlotOffset(const SpanLayout& layout, uint32_t index) { return kFileHeader + (index % 2) * layout.slotStride; }

uint32_t Field(std::string_view bytes, std::size_t at, std::size_t width) {
  return static_cast<uint32_t>(ReadLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + at, width));
}

std::string FileHeader(const SpanLayout& layout) {
  std::string bytes(kMagic);
  AppendLittleEndian(bytes, 4, layout.spanRecords);
  AppendLittleEndian(bytes, 8, layout.slotStride);
  AppendLittleEndian(bytes, kChecksumSize, Crc32(bytes));
  return bytes;
}

std::optional<SpanLayout> ReadLayout(File& progress) {
  const std::string_view bytes = progress.View(0, kFileHeader);
  if (bytes.size() < kFileHeader || !bytes.starts_with(kMagic)) return std::nullopt;
  if (Field(bytes, kFileHeader - kChecksumSize, kChecksumSize) != Crc32(bytes.substr(0, kFileHeader - kChecksumSize))) {
    return std::nullopt;
  }
  SpanLayout layout;
  layout.spanRecords = Field(bytes, 4, 4);
  layout.slotStride = ReadLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + 8, 8);
  if (layout.spanRecords == 0 || layout.slotStride > kLargestStride) return std::nullopt;
  return layout;
}

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4F;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63;

uint64_t Round(uint64_t lane, uint64_t word) { return std::rotl(lane + word * kPrime2, 31) * kPrime1; }

uint64_t WordAt(const char* at) { return LoadLittleEndian<uint64_t>(reinterpret_cast<const uint8_t*>(at)); }

// The checksum of the slot's pieces from at (its header, then records
// windows of window bytes), as the writer took it; nothing when the file ends first.
std::optional<uint64_t> ChecksumOf(File& progress, uint64_t at, std::size_t header, uint32_t records,
                                   std::size_t window) {
  SlotChecksum checksum;
  for (int64_t piece = -1; piece < int64_t{records}; ++piece) {
    const std::size_t size = piece < 0 ? header : window;
    const std::string_view bytes = progress.View(at, size);
    if (bytes.size() != size) return std::nullopt;
    checksum.Add(bytes);
    at += size;
  }
  return checksum.Value();
}

// The span slot holds when it is a whole record of this batch's pass.
std::optional<Span> ReadSlot(File& progress, const SpanLayout& layout, uint32_t slot, uint32_t journalChecksum) {
  const uint64_t at = SlotOffset(layout, slot);
  Span span;
  std::size_t boards = 0;
  {
    const std::string_view fixed = progress.View(at, kSlotFixed);
    if (fixed.size() < kSlotFixed) return std::nullopt;
    span.journalChecksum = Field(fixed, 0, 4);
    span.index = Field(fixed, 4, 4);
    span.firstRecord = Field(fixed, 8, 4);
    span.records = Field(fixed, 12, 4);
    boards = Field(fixed, 16, 2);
  }
  if (span.journalChecksum != journalChecksum || span.index % 2 != slot) return std::nullopt;
  if (boards == 0 || boards > static_cast<std::size_t>(kFernUserFile.boardsCovered)) return std::nullopt;
  const std::string_view numbers = progress.View(at + kSlotFixed, 2 * boards);
  if (numbers.size() < 2 * boards) return std::nullopt;
  for (std::size_t b = 0; b < boards; ++b) {
    const auto board = static_cast<int16_t>(Field(numbers, 2 * b, 2));
    // Ascending boards within the larger table keep the windows' length in bounds.
    if (board < 0 || board >= kFernUserFile.boardsCovered || (b > 0 && board <= span.boards.back())) {
      return std::nullopt;
    }
    span.boards.push_back(board);
  }
  if (span.records == 0 || span.records > layout.spanRecords ||
      span.firstRecord != uint64_t{span.index} * layout.spanRecords) {
    return std::nullopt;
  }
  const std::size_t window = WindowLength(span.boards);
  const uint64_t body = SlotHeaderBytes(boards) + uint64_t{span.records} * window;
  if (body + kSlotChecksumSize > layout.slotStride) return std::nullopt;
  const std::optional<uint64_t> checksum = ChecksumOf(progress, at, SlotHeaderBytes(boards), span.records, window);
  const std::string_view sealed = progress.View(at + body, kSlotChecksumSize);
  if (!checksum || sealed.size() < kSlotChecksumSize || WordAt(sealed.data()) != *checksum) return std::nullopt;
  return span;
}

}  // namespace

std::size_t WindowLength(const std::vector<int16_t>& boards) {
  return boards.empty() ? 0 : 2 * static_cast<std::size_t>(boards.back() - boards.front() + 1);
}

SpanLayout SpanLayout::Of(const std::vector<int16_t>& boards, std::size_t budget) {
  const std::size_t window = WindowLength(boards);
  SpanLayout layout;
  layout.spanRecords = static_cast<uint32_t>(std::max<std::size_t>(1, budget / window));
  layout.slotStride = SlotHeaderBytes(boards.size()) + uint64_t{layout.spanRecords} * window + kSlotChecksumSize;
  return layout;
}

std::string LastReadProgressName(std::string_view path) { return std::string(path) + "LASTREAD.JNL"; }

SpanRecordWriter::SpanRecordWriter(File& progress, const SpanLayout& layout, const Span& span)
    : progress_(progress), at_(SlotOffset(layout, span.index)) {
  // Written and synced with the first span, and never again: a header cut short means no span was recorded.
  if (span.index == 0) {
    const std::string header = FileHeader(layout);
    progress_.WriteAt(0, header.data(), header.size());
  }
  std::string bytes;
  AppendLittleEndian(bytes, 4, span.journalChecksum);
  AppendLittleEndian(bytes, 4, span.index);
  AppendLittleEndian(bytes, 4, span.firstRecord);
  AppendLittleEndian(bytes, 4, span.records);
  AppendLittleEndian(bytes, 2, span.boards.size());
  for (int16_t board : span.boards) AppendLittleEndian(bytes, 2, static_cast<uint16_t>(board));
  progress_.WriteAt(at_, bytes.data(), bytes.size());
  checksum_.Add(bytes);
  at_ += bytes.size();
}

void SpanRecordWriter::Add(std::string_view window) {
  progress_.WriteAt(at_, window.data(), window.size());
  checksum_.Add(window);
  at_ += window.size();
}

void SpanRecordWriter::Seal() {
  uint8_t sealed[kSlotChecksumSize];
  StoreLittleEndian(sealed, kSlotChecksumSize, checksum_.Value());
  progress_.WriteAt(at_, sealed, kSlotChecksumSize);
  progress_.Sync();
}

void SlotChecksum::Add(std::string_view piece) {
  const char* at = piece.data();
  std::size_t left = piece.size();
  // The lanes in locals, one statement each: kept in the object, every word
  // waited for the store of the one before.
  uint64_t lane0 = lanes_[0], lane1 = lanes_[1], lane2 = lanes_[2], lane3 = lanes_[3];
  for (; left >= 32; at += 32, left -= 32) {
    lane0 = Round(lane0, WordAt(at));
    lane1 = Round(lane1, WordAt(at + 8));
    lane2 = Round(lane2, WordAt(at + 16));
    lane3 = Round(lane3, WordAt(at + 24));
  }
  lanes_[0] = lane0;
  lanes_[1] = lane1;
  lanes_[2] = lane2;
  lanes_[3] = lane3;
  for (std::size_t lane = 0; left >= 8; at += 8, left -= 8, ++lane) lanes_[lane] = Round(lanes_[lane], WordAt(at));
  // The last bytes with their count, so that pieces of other lengths do not add up the same.
  uint64_t tail = uint64_t{left} << 56;
  for (std::size_t i = 0; i < left; ++i) tail |= uint64_t{static_cast<uint8_t>(at[i])} << (8 * i);
  lanes_[3] = Round(lanes_[3], tail);
  length_ += piece.size();
}

uint64_t SlotChecksum::Value() const {
  uint64_t value = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) + std::rotl(lanes_[3], 18);
  for (uint64_t lane : lanes_) value = (value ^ Round(0, lane)) * kPrime1 + kPrime4;
  value += length_;
  value = (value ^ (value >> 33)) * kPrime2;
  value = (value ^ (value >> 29)) * kPrime3;
  return value ^ (value >> 32);
}

uint64_t OldWindowAt(const SpanLayout& layout, const Span& span, uint32_t record) {
  return SlotOffset(layout, span.index) + SlotHeaderBytes(span.boards.size()) +
         uint64_t{record} * WindowLength(span.boards);
}

ProgressLook FindSpanRecord(State& state, std::string_view path, uint32_t journalChecksum) {
  const std::string name = LastReadProgressName(path);
  ProgressLook look;
  FileStat stat;
  const int looked = StatFile(state, name, stat);
  if (looked == dos::kFileNotFound) return look;
  File progress(state);
  if (looked != dos::kOk || progress.Open(name, OpenMode::kRead) != dos::kOk) {
    look.found = ProgressFound::kUnreadable;
    return look;
  }
  look.found = progress.View(0, kFirstMagic.size()) == kFirstMagic ? ProgressFound::kUnreadable : ProgressFound::kStale;
  if (const std::optional<SpanLayout> layout = ReadLayout(progress)) {
    for (uint32_t slot : {0u, 1u}) {
      std::optional<Span> span = ReadSlot(progress, *layout, slot, journalChecksum);
      if (span && (!look.latest || span->index > look.latest->index)) look.latest = std::move(span);
    }
    if (look.latest) {
      look.found = ProgressFound::kThisBatch;
      look.layout = *layout;
    }
  }
  progress.Close();
  return look;
}

}  // namespace tidemark
