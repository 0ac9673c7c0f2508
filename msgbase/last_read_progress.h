// The crash record of the user-file pass. The pass renumbers the user file in
// place, a chunk of records at a time; before it writes a chunk it puts the
// chunk's old pointer bytes here and syncs them, so that the next run can tell
// pointer by pointer what was renumbered and go on from there. A record serves
// one batch journal, known by the journal's checksum: one left by another
// batch is never applied. Two slots take the chunks in turn, so that a write
// cut short by a power loss leaves the previous chunk's record whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_services.h"
#include "core/state.h"

namespace tidemark {

// What one chunk's record may hold of old pointer bytes.
inline constexpr std::size_t kChunkSpanBudget = std::size_t{1} << 20;

// One chunk of the pass: which records, which boards' pointers, and for each
// record the bytes of its last-read table from the first board's pointer to
// the last board's as they were before the chunk was written. The record's
// bytes are kept whole, so that writing it out copies nothing.
class LastReadChunk {
 public:
  // Spans zeroed, to be filled.
  LastReadChunk(uint32_t journalChecksum, uint32_t index, uint32_t firstRecord, uint32_t records,
                const std::vector<int16_t>& boards);
  // Nothing when the bytes are not a whole record (a write cut short, another kind of file).
  static std::optional<LastReadChunk> Decode(std::string_view bytes);

  uint32_t journalChecksum() const { return journalChecksum_; }
  uint32_t index() const { return index_; }        // chunks count from 0 in the order of the pass
  uint32_t firstRecord() const { return firstRecord_; }  // counted from 0
  uint32_t records() const { return records_; }
  const std::vector<int16_t>& boards() const { return boards_; }  // ascending
  std::size_t spanLength() const { return SpanLength(boards_); }
  uint8_t* span(uint32_t record) { return reinterpret_cast<uint8_t*>(bytes_.data()) + SpanAt(record); }
  const uint8_t* span(uint32_t record) const { return reinterpret_cast<const uint8_t*>(bytes_.data()) + SpanAt(record); }

  // The bytes of the pointers of boards, first to last.
  static std::size_t SpanLength(const std::vector<int16_t>& boards);
  // The record's bytes with their checksum.
  const std::string& Sealed();

 private:
  LastReadChunk() = default;
  std::size_t SpanAt(uint32_t record) const;

  uint32_t journalChecksum_ = 0;
  uint32_t index_ = 0;
  uint32_t firstRecord_ = 0;
  uint32_t records_ = 0;
  std::vector<int16_t> boards_;
  std::string bytes_;  // header, spans, checksum
};

// P + "LASTREAD.JNL"
std::string LastReadProgressName(std::string_view path);

// Writes the chunk's record into its slot and puts it on stable storage.
void WriteChunkRecord(File& progress, LastReadChunk& chunk);

enum class ProgressFound {
  kNone,        // no record in the directory
  kStale,       // a record of another batch, or one whose first write was cut short
  kThisBatch,   // the latest chunk of this batch's pass
  kUnreadable,  // a record that cannot be read
};
ProgressFound FindChunkRecord(State& state, std::string_view path, uint32_t journalChecksum,
                              std::optional<LastReadChunk>& latest);

}  // namespace tidemark
