// The crash record of the user-file pass. The pass renumbers the user file in
// place, a span of records at a time; before it writes a span it puts the
// span's old pointer bytes here and syncs them, so that the next run can tell
// pointer by pointer what was renumbered and go on from there. A record serves
// one batch journal, known by the journal's checksum: one left by another
// batch is never applied. The file holds a header, written with the first
// span, then two slots that take the spans in turn, so that a write cut short
// by a power loss leaves the previous span's record whole. A slot's old bytes
// are streamed in and out a record at a time, never held whole in memory, and
// one checksum over the slot tells a whole record from one cut short.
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

// What one span's record may hold of old pointer bytes: the larger, the fewer
// syncs a pass makes, at the cost of room on the disk (two slots of it at most).
inline constexpr std::size_t kSpanBudget = std::size_t{32} << 20;

// The bytes of a user record's last-read table from the first board's pointer
// to the last board's: what a record's old bytes are, per user.
std::size_t WindowLength(const std::vector<int16_t>& boards);

// How a pass cuts the user file into spans and where their records lie; the
// same for every span of a batch's pass, and kept in the file's header.
struct SpanLayout {
  uint32_t spanRecords = 0;  // user records per span
  uint64_t slotStride = 0;   // from the start of one slot to the next

  // The layout whose spans hold as many whole records as budget bytes of old pointers.
  static SpanLayout Of(const std::vector<int16_t>& boards, std::size_t budget);
};

// One span of the pass.
struct Span {
  uint32_t journalChecksum = 0;
  uint32_t index = 0;        // from 0 in the order of the pass; its slot is index % 2
  uint32_t firstRecord = 0;  // counted from 0
  uint32_t records = 0;
  std::vector<int16_t> boards;  // ascending
};

// P + "LASTREAD.JNL"
std::string LastReadProgressName(std::string_view path);

// The checksum of a slot, taken over its pieces in the order they are written
// and read back (the slot's header, then each user's window): 64 bits from
// 8-byte words in four lanes, so that a span of tens of megabytes costs a
// fraction of what a CRC-32 would. A slot any of whose pages were left from
// before fails it.
class SlotChecksum {
 public:
  void Add(std::string_view piece);
  uint64_t Value() const;

 private:
  uint64_t lanes_[4] = {0x60EA27EEADC0B5D6, 0xC2B2AE3D27D4EB4F, 0, 0x61C8864E7A143579};
  uint64_t length_ = 0;
};

// Writes one span's record into its slot (with the first span, the file's
// header before it): the old bytes a user record at a time, then the slot's
// checksum, then a sync.
class SpanRecordWriter {
 public:
  SpanRecordWriter(File& progress, const SpanLayout& layout, const Span& span);
  // The next user record's old bytes, WindowLength(span.boards) of them.
  void Add(std::string_view window);
  void Seal();

 private:
  File& progress_;
  uint64_t at_;
  SlotChecksum checksum_;
};

// Where the old bytes of the span's record r (from 0) lie in its slot of the crash record.
uint64_t OldWindowAt(const SpanLayout& layout, const Span& span, uint32_t record);

enum class ProgressFound {
  kNone,        // no record in the directory
  kStale,       // a record of nothing for this batch: empty, another batch's, one whose first write was cut short
  kThisBatch,   // the latest span of this batch's pass
  kUnreadable,  // a record that cannot be read
};

struct ProgressLook {
  ProgressFound found = ProgressFound::kNone;
  SpanLayout layout;           // with kThisBatch
  std::optional<Span> latest;  // with kThisBatch
};

// Looks for this batch's latest whole span record, checking each slot's
// checksum over the whole slot.
ProgressLook FindSpanRecord(State& state, std::string_view path, uint32_t journalChecksum);

}  // namespace tidemark
