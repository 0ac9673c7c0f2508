// Looking at a board the way a pack would, without writing anything.
#include "msgbase/board_health.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/buffer_pool.h"
#include "core/file_services.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"
#include "msgbase/text_position.h"

namespace tidemark {
namespace {

// The bytes of [1, length] that no span covers, in stretches of more than one byte.
uint64_t StrayBytes(std::vector<std::pair<int64_t, int64_t>>& spans, uint64_t length) {
  // The texts of a board the board system wrote come in file order.
  if (!std::is_sorted(spans.begin(), spans.end())) std::sort(spans.begin(), spans.end());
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

// What the look needs of a header record.
struct RecordFacts {
  TextSpan text;
  uint8_t flags = 0;
};

RecordFacts FactsAt(const uint8_t* record) {
  return {{LoadLittleEndian<int32_t>(record + MsgHeader::kTextStartOffset),
           LoadLittleEndian<int16_t>(record + MsgHeader::kTextLengthOffset)},
          record[MsgHeader::kFlagsOffset]};
}

// Record index (from 0) of a view of the header file; one that reaches past
// the view's end (a partial last record) reads as zero bytes there, as a pack
// reads it.
RecordFacts FactsOf(std::string_view view, std::size_t index) {
  const std::size_t offset = index * kHeaderSize;
  if (offset + kHeaderSize <= view.size()) return FactsAt(reinterpret_cast<const uint8_t*>(view.data()) + offset);
  MsgHeader padded;
  if (offset < view.size()) std::memcpy(padded.bytes.data(), view.data() + offset, view.size() - offset);
  return FactsAt(padded.bytes.data());
}

// Whole records per view of the header file, within the 128 KiB a view may span.
constexpr std::size_t kRecordsPerView = 128 * 1024 / kHeaderSize;

// What a pack would make of a board's records, taken in file order.
class PackForecast {
 public:
  explicit PackForecast(BoardHealth& health)
      : health_(health),
        textLength_(static_cast<int64_t>(health.textBytes)),
        spans_(static_cast<std::size_t>(health.messages)) {}

  // Takes records[0, count) in turn, record i bounded by record i + 1 when
  // i + 1 < bounded: a pack bounds a damaged message by the next record's text
  // position, when that record is whole.
  void Take(const RecordFacts* records, std::size_t count, std::size_t bounded);

  void Finish() {
    health_.reclaimable =
        static_cast<int64_t>(health_.headerBytes + health_.textBytes) - static_cast<int64_t>(kept_);
    spans_.resize(spanCount_);
    health_.strayTextBytes = StrayBytes(spans_, health_.textBytes);
  }

 private:
  // Where the pack places a damaged message's text, and whether that saves it.
  struct Placed {
    TextSpan text;
    bool saved = false;
  };
  // Kept out of the loop over the records: few boards have a damaged message.
  Placed PlaceDamaged(TextSpan text, const TextSpan& previous, const RecordFacts* next, int32_t record);

  BoardHealth& health_;
  int64_t textLength_;
  int32_t taken_ = 0;
  TextSpan previous_;
  uint64_t kept_ = 0;
  std::vector<std::pair<int64_t, int64_t>> spans_;  // one per record at most
  std::size_t spanCount_ = 0;
};

void PackForecast::Take(const RecordFacts* records, std::size_t count, std::size_t bounded) {
  // The tallies stay in locals through the loop, where the compiler keeps them
  // in registers: as members, each store through health_ or into spans_ might
  // change them, and they went to memory and back at every record.
  int64_t received = 0;
  int64_t deleted = 0;
  uint64_t kept = kept_;
  std::pair<int64_t, int64_t>* spans = spans_.data();
  std::size_t spanCount = spanCount_;
  TextSpan previous = previous_;
  const int64_t textLength = textLength_;
  for (std::size_t i = 0; i < count; ++i) {
    const RecordFacts& current = records[i];
    received += (current.flags & FlagReceived) != 0;
    TextSpan text = current.text;
    const bool inside = PointsInside(text, textLength);
    bool survives = (current.flags & FlagDeleted) == 0;
    deleted += !survives;
    if (survives && !inside) {
      const Placed placed =
          PlaceDamaged(text, previous, i + 1 < bounded ? &records[i + 1] : nullptr, taken_ + static_cast<int32_t>(i) + 1);
      text = placed.text;
      survives = placed.saved;
    }
    if (survives) kept += kHeaderSize + static_cast<uint64_t>(text.length);
    // A damaged message's text counts where the pack would find it.
    if ((inside || survives) && text.length > 0) spans[spanCount++] = {text.start, int64_t{text.start} + text.length - 1};
    // The next damaged message is placed after this one where the pack placed it.
    previous = text;
  }
  health_.received += received;
  health_.deleted += deleted;
  kept_ = kept;
  spanCount_ = spanCount;
  previous_ = previous;
  taken_ += static_cast<int32_t>(count);
}

PackForecast::Placed PackForecast::PlaceDamaged(TextSpan text, const TextSpan& previous, const RecordFacts* next,
                                                int32_t record) {
  const bool saved = PlaceGrunged(text, previous, next ? std::optional(next->text.start) : std::nullopt, textLength_);
  (saved ? health_.damagedSaved : health_.damagedDropped).push_back(record);
  return {text, saved};
}

// Boards are tallied in lanes of this many, so that the compiler makes a lane
// a few vector compares and keeps its tallies in registers, and two lanes to a
// pass over a chunk's records: this loop runs once per board per user.
constexpr std::size_t kLane = 16;
constexpr std::size_t kLanesPerPass = 2;
constexpr std::size_t kBoardsPerPass = kLane * kLanesPerPass;

// The user file is read in chunks of this many bytes at most.
constexpr std::size_t kChunkBytes = 256 * 1024;

// The loop of a pass is built twice where the compiler can, for 256-bit vectors
// (a lane in one compare) and for the processor's baseline, and the one the
// processor runs is chosen at start: 17M instructions of --check -A over a
// 50000-user file to 10M.
#if defined(__x86_64__) && defined(__GNUC__)
#define TIDEMARK_WIDE_VECTORS_TOO __attribute__((target_clones("avx2", "default")))
#else
#define TIDEMARK_WIDE_VECTORS_TOO
#endif

// Adds to counted, for each board of the pass from board first, the records of
// a chunk whose pointer lies beyond the board's limit. Fewer than INT16_MAX
// records, so that the 16-bit tallies cannot overflow.
TIDEMARK_WIDE_VECTORS_TOO void CountPass(const uint8_t* chunk, std::size_t records, std::size_t recordLength,
                                         std::size_t first, const int16_t* limits, int64_t* counted) {
  int16_t limit[kLanesPerPass][kLane];
  int16_t tally[kLanesPerPass][kLane] = {};
  for (std::size_t lane = 0; lane < kLanesPerPass; ++lane) {
    std::copy_n(limits + first + lane * kLane, kLane, limit[lane]);
  }
  const uint8_t* table = chunk + kLastReadOffset + 2 * first;
  // Four records to a turn of the loop: the loop's own counting was as many
  // instructions as the compares.
#pragma GCC unroll 4
  for (std::size_t i = 0; i < records; ++i, table += recordLength) {
    for (std::size_t lane = 0; lane < kLanesPerPass; ++lane) {
      const uint8_t* pointers = table + 2 * lane * kLane;
      for (std::size_t b = 0; b < kLane; ++b) {
        tally[lane][b] = static_cast<int16_t>(tally[lane][b] + (LoadLittleEndian<int16_t>(pointers + 2 * b) > limit[lane][b]));
      }
    }
  }
  for (std::size_t lane = 0; lane < kLanesPerPass; ++lane) {
    for (std::size_t b = 0; b < kLane; ++b) counted[first + lane * kLane + b] += tally[lane][b];
  }
}

}  // namespace

BoardHealth CheckBoardHealth(State& state, std::string_view path, int16_t board, std::optional<uint64_t> textBytes) {
  BoardHealth health;
  health.board = board;
  health.textFilePresent = textBytes.has_value();
  health.textBytes = textBytes.value_or(0);
  File headers(state);
  if (headers.Open(HeaderFileName(path, board), OpenMode::kRead) != dos::kOk) return health;
  const uint64_t length = headers.Length();
  health.headerBytes = length;
  health.messages = RecordCountOf(length, kHeaderSize);
  health.partialRecord = length % kHeaderSize != 0;

  // The records' facts are taken from views of the file, a view at a time; the
  // last of each waits for the next view, as the next record bounds it.
  PackForecast forecast(health);
  const uint64_t records = static_cast<uint64_t>(health.messages);
  const uint64_t wholeRecords = length / kHeaderSize;
  std::vector<RecordFacts> facts;
  facts.reserve(static_cast<std::size_t>(std::min<uint64_t>(records, kRecordsPerView)) + 1);
  for (uint64_t first = 0; first < records; first += kRecordsPerView) {
    const auto count = static_cast<std::size_t>(std::min<uint64_t>(kRecordsPerView, records - first));
    const std::string_view view = headers.View(first * kHeaderSize, count * kHeaderSize);
    for (std::size_t i = 0; i < count; ++i) facts.push_back(FactsOf(view, i));
    // Only the file's last record can be partial, and it bounds none.
    const bool lastIsPartial = first + count > wholeRecords;
    forecast.Take(facts.data(), facts.size() - 1, facts.size() - (lastIsPartial ? 1 : 0));
    facts.erase(facts.begin(), facts.end() - 1);
  }
  if (!facts.empty()) forecast.Take(facts.data(), 1, 0);
  headers.Close();
  forecast.Finish();
  return health;
}

std::map<int16_t, int64_t> CountPointersBeyond(State& state, const UserFile& users,
                                               const std::map<int16_t, int64_t>& messageCounts) {
  std::map<int16_t, int64_t> beyond;
  File file(state);
  if (file.Open(users.name, OpenMode::kRead) != dos::kOk) return beyond;
  // One limit per board the table covers, so the loop over a record's table
  // runs straight through it: a board that is not there has no limit, and no
  // 16-bit pointer lies beyond a board of INT16_MAX messages or more. Boards past
  // the table have no limit either: the bytes they read (the rest of the record,
  // the next one, the chunk's spare end) are never counted.
  const auto covered = static_cast<std::size_t>(users.layout.boardsCovered);
  const std::size_t boards = (covered + kBoardsPerPass - 1) / kBoardsPerPass * kBoardsPerPass;
  std::vector<int16_t> limits(boards, INT16_MAX);
  for (const auto& [board, count] : messageCounts) {
    if (board >= 0 && static_cast<std::size_t>(board) < covered) {
      limits[static_cast<std::size_t>(board)] = static_cast<int16_t>(std::min<int64_t>(count, INT16_MAX));
    }
  }
  std::vector<int64_t> counted(boards, 0);
  const std::size_t recordLength = users.layout.recordLength;
  // Whole records at a time into a buffer of the size the files read ahead
  // with, drawn from the ones they hand on: memory already faulted in.
  const std::size_t perRead =
      std::clamp<std::size_t>((kChunkBytes - 2 * kBoardsPerPass) / recordLength, 1, INT16_MAX - 1);
  std::vector<uint8_t> chunk = BufferPool::OfThisThread().Take(perRead * recordLength + 2 * kBoardsPerPass);
  const uint64_t wholeRecords = file.Length() / recordLength;
  for (uint64_t r = 0; r < wholeRecords; r += perRead) {
    // A whole chunk is asked for even at the end, where the read comes back
    // short: a read that small would go through a read-ahead window of its own.
    const std::size_t got = file.ReadAt(r * recordLength, chunk.data(), perRead * recordLength);
    const auto records = static_cast<std::size_t>(std::min<uint64_t>(got / recordLength, wholeRecords - r));
    for (std::size_t first = 0; first < boards; first += kBoardsPerPass) {
      CountPass(chunk.data(), records, recordLength, first, limits.data(), counted.data());
    }
  }
  file.Close();
  BufferPool::OfThisThread().Give(std::move(chunk));
  for (std::size_t b = 0; b < covered; ++b) {
    if (counted[b] > 0) beyond[static_cast<int16_t>(b)] = counted[b];
  }
  return beyond;
}

}  // namespace tidemark
