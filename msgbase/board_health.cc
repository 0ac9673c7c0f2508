// Looking at a board the way a pack would, without writing anything.
#include "msgbase/board_health.h"

#include <algorithm>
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
    const TextSpan asFound{current.textStart(), current.textLength()};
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
    previous = asFound;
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
  struct Watched {
    int16_t board;
    std::size_t offset;  // of the board's pointer in a user record
    int64_t messages;
    int64_t users = 0;
  };
  std::vector<Watched> watched;
  for (const auto& [board, count] : messageCounts) {
    if (board >= 0 && board < users.layout.boardsCovered) {
      watched.push_back({board, kLastReadOffset + 2 * static_cast<std::size_t>(board), count});
    }
  }
  const std::size_t recordLength = users.layout.recordLength;
  const uint64_t wholeRecords = file.Length() / recordLength;
  std::vector<uint8_t> record(recordLength);
  for (uint64_t r = 0; r < wholeRecords; ++r) {
    file.ReadAt(r * recordLength, record.data(), recordLength);
    for (Watched& board : watched) {
      if (static_cast<int16_t>(ReadLittleEndian(record.data() + board.offset, 2)) > board.messages) ++board.users;
    }
  }
  file.Close();
  for (const Watched& board : watched) {
    if (board.users > 0) beyond[board.board] = board.users;
  }
  return beyond;
}

}  // namespace tidemark
