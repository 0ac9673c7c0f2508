// Looking at a board the way a pack would, without writing anything.
#include "msgbase/board_health.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/file_services.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"
#include "msgbase/text_position.h"

namespace tidemark {
namespace {

// The bytes of [1, length] that no span covers, in stretches of more than one byte.
uint64_t StrayBytes(std::vector<std::pair<int64_t, int64_t>>& spans, uint64_t length) {
  std::sort(spans.begin(), spans.end());
  uint64_t stray = 0;
  int64_t covered = 0;  // every position up to here lies in a span
  auto gap = [&](int64_t upTo) {
    if (upTo - covered > 1) stray += static_cast<uint64_t>(upTo - covered);
  };
  for (const auto& [start, end] : spans) {
    gap(start - 1);
    covered = std::max(covered, end);
  }
  gap(static_cast<int64_t>(length));
  return stray;
}

// Boards are tallied in lanes of this many, so that the compiler makes each
// lane a few vector compares: this loop runs once per board per user.
constexpr std::size_t kLane = 16;

// Adds 1 to the tally of each board whose pointer in a user record's table lies
// beyond its limit; boards is a multiple of kLane. The pointers are spelled out
// low byte first.
void CountRecord(const uint8_t* table, const int16_t* limits, int16_t* tally, std::size_t boards) {
  for (std::size_t lane = 0; lane < boards; lane += kLane) {
    int16_t add[kLane];
    for (std::size_t b = 0; b < kLane; ++b) {
      const std::size_t at = 2 * (lane + b);
      const auto pointer = static_cast<int16_t>(table[at] | (table[at + 1] << 8));
      add[b] = pointer > limits[lane + b] ? 1 : 0;
    }
    for (std::size_t b = 0; b < kLane; ++b) tally[lane + b] = static_cast<int16_t>(tally[lane + b] + add[b]);
  }
}

}  // namespace

BoardHealth CheckBoardHealth(State& state, std::string_view path, int16_t board, std::optional<uint64_t> textBytes) {
  BoardHealth health;
  health.board = board;
  health.textFilePresent = textBytes.has_value();
  health.textBytes = textBytes.value_or(0);
  RecordFile headers(state, kHeaderSize);
  if (headers.Open(HeaderFileName(path, board), OpenMode::kRead) != dos::kOk) return health;
  const uint64_t length = headers.file().Length();
  health.headerBytes = length;
  health.messages = headers.RecordCount();
  health.partialRecord = length % kHeaderSize != 0;
  const auto textLength = static_cast<int64_t>(health.textBytes);

  // A pack reads the next record of a damaged one only when it is whole.
  const int64_t wholeRecords = static_cast<int64_t>(length / kHeaderSize);
  std::vector<std::pair<int64_t, int64_t>> spans;
  uint64_t kept = 0;
  MsgHeader current;
  MsgHeader next;
  TextSpan previous;
  if (health.messages > 0) headers.Read(1, next.bytes.data());
  for (int64_t record = 1; record <= health.messages; ++record) {
    current = next;
    const bool hasNext = record + 1 <= wholeRecords;
    if (record < health.messages) headers.Read(record + 1, next.bytes.data());
    if (current.HasFlag(FlagReceived)) ++health.received;
    const bool inside = PointsInside(current, textLength);
    bool survives = !current.HasFlag(FlagDeleted);
    if (!survives) ++health.deleted;
    if (survives && !inside) {
      const std::optional<int32_t> nextStart = hasNext ? std::optional<int32_t>(next.textStart()) : std::nullopt;
      survives = PlaceGrunged(current, previous, nextStart, textLength);
      (survives ? health.damagedSaved : health.damagedDropped).push_back(static_cast<int32_t>(record));
    }
    if (survives) kept += kHeaderSize + static_cast<uint64_t>(current.textLength());
    // A damaged message's text counts where the pack would find it.
    if ((inside || survives) && current.textLength() > 0) {
      spans.emplace_back(current.textStart(), int64_t{current.textStart()} + current.textLength() - 1);
    }
    // The next damaged message is placed after this one where the pack placed it.
    previous = TextSpan{current.textStart(), current.textLength()};
  }
  headers.Close();
  health.reclaimable = static_cast<int64_t>(health.headerBytes + health.textBytes) - static_cast<int64_t>(kept);
  health.strayTextBytes = StrayBytes(spans, health.textBytes);
  return health;
}

std::map<int16_t, int64_t> CountPointersBeyond(State& state, const UserFile& users,
                                               const std::map<int16_t, int64_t>& messageCounts) {
  std::map<int16_t, int64_t> beyond;
  File file(state);
  if (file.Open(users.name, OpenMode::kRead) != dos::kOk) return beyond;
  // One limit per board the table covers, so the loop over a record's table
  // runs straight through it: a board that is not there has no limit, and no
  // 16-bit pointer lies beyond a board of INT16_MAX messages or more. Lanes past
  // the table have no limit either: the bytes they read (the rest of the record,
  // the next one, the chunk's spare end) are never counted.
  const auto covered = static_cast<std::size_t>(users.layout.boardsCovered);
  const std::size_t lanes = (covered + kLane - 1) / kLane * kLane;
  std::vector<int16_t> limits(lanes, INT16_MAX);
  for (const auto& [board, count] : messageCounts) {
    if (board >= 0 && static_cast<std::size_t>(board) < covered) {
      limits[static_cast<std::size_t>(board)] = static_cast<int16_t>(std::min<int64_t>(count, INT16_MAX));
    }
  }
  std::vector<int64_t> counted(covered, 0);
  std::vector<int16_t> tally(lanes, 0);
  int tallied = 0;
  const std::size_t recordLength = users.layout.recordLength;
  // Whole records at a time, a few hundred kilobytes per read.
  const std::size_t perRead = std::max<std::size_t>(1, (512 * 1024) / recordLength);
  std::vector<uint8_t> chunk(perRead * recordLength + 2 * kLane);
  const uint64_t wholeRecords = file.Length() / recordLength;
  for (uint64_t r = 0; r < wholeRecords; r += perRead) {
    const auto records = static_cast<std::size_t>(std::min<uint64_t>(perRead, wholeRecords - r));
    file.ReadAt(r * recordLength, chunk.data(), records * recordLength);
    for (std::size_t i = 0; i < records; ++i) {
      // The 16-bit tallies are added up before they could overflow.
      if (++tallied == INT16_MAX) {
        for (std::size_t b = 0; b < covered; ++b) counted[b] += std::exchange(tally[b], 0);
        tallied = 0;
      }
      const uint8_t* table = chunk.data() + i * recordLength + kLastReadOffset;
      CountRecord(table, limits.data(), tally.data(), lanes);
    }
  }
  file.Close();
  for (std::size_t b = 0; b < covered; ++b) {
    counted[b] += tally[b];
    if (counted[b] > 0) beyond[static_cast<int16_t>(b)] = counted[b];
  }
  return beyond;
}

}  // namespace tidemark
