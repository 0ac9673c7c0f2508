// Writing the undo records of a batch.
#include "msgbase/undo_keeping.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"

namespace tidemark {
namespace {

// What one look at the user file takes: the most a File shows in place, in
// its own buffer, so that the chunk costs neither memory nor a copy. The
// writer goes over a chunk once for each board, so it should stay in the
// processor's cache, as this does.
constexpr std::size_t kChunkBytes = 128 * 1024;
static_assert(kLumaUserFile.recordLength <= kChunkBytes && kFernUserFile.recordLength <= kChunkBytes);
// What the records' kept pointers not yet written may take together: one
// buffer in blocks, so that the heap is left as it was.
constexpr std::size_t kHeldBytes = 1024 * 1024;
constexpr std::size_t kBlockBytes = 256;

bool Covers(const UserFile& users, int16_t board) { return board >= 0 && board < users.layout.boardsCovered; }

std::size_t OffsetOf(int16_t board) { return kLastReadOffset + 2 * static_cast<std::size_t>(board); }

uint32_t WholeRecords(State& state, const UserFile& users) {
  const FileSizeResult size = FindFileSize(state, users.name);
  return size ? static_cast<uint32_t>(size.size / users.layout.recordLength) : 0;
}

// Records of the user file, side by side: the number of the first (from 0), how many and their length.
struct Chunk {
  const uint8_t* bytes;
  uint32_t first;
  uint32_t count;
  std::size_t recordLength;
};

std::size_t ChunkRecords(const UserFile& users) {
  return std::max<std::size_t>(1, kChunkBytes / users.layout.recordLength);
}

// Hands over the first records of the user file a chunk at a time.
template <typename Visit>
void ForEachChunk(State& state, const UserFile& users, uint32_t records, Visit visit) {
  File file(state);
  file.OpenOrEndRun(users.name, OpenMode::kRead);
  const std::size_t recordLength = users.layout.recordLength;
  for (uint32_t first = 0; first < records;) {
    const std::size_t want = std::min<std::size_t>(ChunkRecords(users), records - first) * recordLength;
    const std::string_view chunk = file.View(uint64_t{first} * recordLength, want);
    const auto count = static_cast<uint32_t>(chunk.size() / recordLength);
    if (count == 0) break;
    visit(Chunk{reinterpret_cast<const uint8_t*>(chunk.data()), first, count, recordLength});
    first += count;
  }
  file.Close();
}

UndoRecord RecordOf(const PackUndo& board) {
  const JournalEntry& entry = *board.entry;
  UndoRecord record;
  record.board = entry.board;
  record.formerHeader = entry.formerHeader;
  record.formerText = entry.formerText;
  // Renames keep these, so they are what the swap leaves.
  record.liveHeader = entry.newHeader;
  record.liveText = entry.newText;
  record.kept = entry.renumbering;
  record.placed = Renumbering(entry.renumbering.newCount());
  for (int16_t r = 1; r <= entry.renumbering.newCount(); ++r) record.placed.Keep(r);
  record.marked = board.marked;
  return record;
}

// A record on its way to stable storage: its kept pointers wait in
// HeldBlocks while the user file is read, and go out with its head when
// they are first written out, so that a record that fits is written in one go.
struct Streamed {
  Streamed(UndoRecord undo, const PointerRestore* restoring)
      : record(std::move(undo)), restore(restoring), encoder(record.swapStored) {}

  UndoRecord record;
  const PointerRestore* restore;  // where a restore takes each pointer; nothing for a pack
  std::vector<uint8_t> keeps;     // a pack's: KeepsOf its renumbering
  std::string name;
  std::size_t offset = 0;  // of the board's pointer in a user record
  KeptPointerEncoder encoder;
  bool begun = false;  // whether its file holds its head
  uint32_t crc = 0;    // of what its file holds
};

// The kept pointers not yet written out, of every record, in the blocks of
// one buffer. A record takes a free block when its last has no room for
// another pointer; with none free, the record that holds the most is
// written out. Records fill at different times, so that one holds about
// twice an even share of the buffer when it is written out: half the
// writes of even shares.
class HeldBlocks {
 public:
  // One block more than records: with none free, the fullest holds two or
  // more, so that writing it out frees one.
  HeldBlocks(std::size_t bytes, std::size_t records)
      : blocks_(std::max(bytes / kBlockBytes, records + 1)),
        buffer_(new char[blocks_ * kBlockBytes]),
        used_(blocks_),
        next_(blocks_),
        chains_(records) {
    for (std::size_t b = blocks_; b-- > 0;) free_.push_back(static_cast<uint32_t>(b));
  }

  // Where the record may put more pointers, room for one at least, up to
  // the end of its last block; empty when it needs a block and none is free.
  std::span<char> Room(std::size_t record) {
    Chain& chain = chains_[record];
    if (chain.count > 0 && used_[chain.last] + KeptPointerEncoder::kMostBytes <= kBlockBytes) {
      return {End(chain.last), kBlockBytes - used_[chain.last]};
    }
    char* block = TakeBlock(chain);
    return block ? std::span<char>(block, kBlockBytes) : std::span<char>();
  }
  // The bytes put at Room.
  void Used(std::size_t record, std::size_t bytes) { used_[chains_[record].last] += static_cast<uint16_t>(bytes); }

  // The record that holds the most blocks.
  std::size_t Fullest() const {
    return static_cast<std::size_t>(std::ranges::max_element(chains_, {}, &Chain::count) - chains_.begin());
  }

  // Hands over what the record holds, in order, and frees its blocks.
  template <typename Take>
  void Release(std::size_t record, Take take) {
    Chain& chain = chains_[record];
    for (uint32_t block = chain.first; chain.count > 0; --chain.count, block = next_[block]) {
      take(std::string_view(buffer_.get() + std::size_t{block} * kBlockBytes, used_[block]));
      free_.push_back(block);
    }
  }

 private:
  struct Chain {
    uint32_t first = 0;
    uint32_t last = 0;
    std::size_t count = 0;
  };

  char* End(uint32_t block) { return buffer_.get() + std::size_t{block} * kBlockBytes + used_[block]; }

  // Adds a free block to the chain; nothing when none is free.
  char* TakeBlock(Chain& chain) {
    if (free_.empty()) return nullptr;
    const uint32_t block = free_.back();
    free_.pop_back();
    used_[block] = 0;
    if (chain.count == 0) chain.first = block;
    else next_[chain.last] = block;
    chain.last = block;
    ++chain.count;
    return End(block);
  }

  std::size_t blocks_;
  std::unique_ptr<char[]> buffer_;
  std::vector<uint16_t> used_;  // of each block
  std::vector<uint32_t> next_;  // the block after each in its record's chain
  std::vector<uint32_t> free_;
  std::vector<Chain> chains_;  // of each record
};

// For each pointer from 0 to one beyond the old count, which stands for any
// beyond: 1 when a pack's record keeps it, as it does not round-trip (on a
// dropped record or beyond the last).
std::vector<uint8_t> KeepsOf(const Renumbering& kept) {
  const std::size_t beyond = static_cast<std::size_t>(kept.oldCount()) + 1;
  std::vector<uint8_t> keeps(beyond + 1, 1);
  for (std::size_t p = 0; p < beyond; ++p) keeps[p] = !kept.RoundTrips(static_cast<int16_t>(p));
  return keeps;
}

// The records of a batch on their way, and where their kept pointers wait.
struct Keeping {
  State& state;
  std::vector<Streamed>& records;
  HeldBlocks held;
  bool syncEach;

  // Writes out what the record holds, and with its last pointers its
  // checksum, then puts the file on stable storage if the batch syncs each.
  void WriteHeld(std::size_t r, bool last) {
    Streamed& record = records[r];
    const std::string head = record.begun ? std::string() : record.record.EncodeHead();
    File file(state);
    EndRunOnFailure(state, file.Open(record.name, record.begun ? OpenMode::kAppend : OpenMode::kCreateNew),
                    {"open", record.name});
    const auto put = [&](std::string_view bytes) {
      record.crc = Crc32(bytes, record.crc);
      file.Append(bytes.data(), bytes.size());
    };
    put(head);
    held.Release(r, put);
    if (last) {
      std::string checksum;
      AppendLittleEndian(checksum, 4, record.crc);
      file.Append(checksum.data(), checksum.size());
    }
    if (last && syncEach) file.Sync();
    file.Close();
    record.begun = true;
  }

  // Room for the record's next pointers, writing out the fullest first when no block is free.
  std::span<char> RoomFor(std::size_t r) {
    if (const std::span<char> room = held.Room(r); !room.empty()) return room;
    WriteHeld(held.Fullest(), false);
    return held.Room(r);
  }

  void KeepFrom(std::size_t r, const Chunk& chunk, uint32_t* found);
};

// Of the users of the records from r on, one a lane, those whose pointer the
// table may keep: their places go to found from count on, and the new count
// comes back.
// A negative pointer, as unsigned, lies beyond the table and comes out as
// kept; KeepFrom leaves it out (none is kept: it round-trips).
template <std::size_t... lane>
std::size_t MarkMaybeKept(const uint8_t* pointer, std::size_t recordLength, const uint8_t* keeps, uint32_t beyond,
                          uint32_t r, uint32_t* found, std::size_t count, std::index_sequence<lane...>) {
  ((found[count] = r + lane,
    count += keeps[std::min<uint32_t>(LoadLittleEndian<uint16_t>(pointer + lane * recordLength), beyond)]),
   ...);
  return count;
}

// Which of the chunk's users a pack's record may keep the pointer of, by
// ascending user: their places in the chunk go to found, and how many they
// are comes back. Pointers are as good as random, so the test is made
// without a branch on them, several users a step.
std::size_t FindUnderivable(const Streamed& record, const Chunk& chunk, uint32_t* found) {
  constexpr uint32_t kStep = 4;
  const uint8_t* pointer = chunk.bytes + record.offset;
  const uint8_t* keeps = record.keeps.data();
  const auto beyond = static_cast<uint32_t>(record.keeps.size() - 1);
  std::size_t count = 0;
  uint32_t r = 0;
  for (; r + kStep <= chunk.count; r += kStep, pointer += kStep * chunk.recordLength) {
    count = MarkMaybeKept(pointer, chunk.recordLength, keeps, beyond, r, found, count,
                          std::make_index_sequence<kStep>());
  }
  for (; r < chunk.count; ++r, pointer += chunk.recordLength) {
    count = MarkMaybeKept(pointer, chunk.recordLength, keeps, beyond, r, found, count, std::make_index_sequence<1>());
  }
  return count;
}

// The same for a restore's record: the users whose pointer the restore of
// this restore would not give back from what this restore makes of it.
std::size_t FindUnrestorable(const Streamed& record, const Chunk& chunk, uint32_t* found) {
  std::size_t count = 0;
  for (uint32_t u = 0; u < chunk.count; ++u) {
    const int16_t former = LoadLittleEndian<int16_t>(chunk.bytes + u * chunk.recordLength + record.offset);
    found[count] = u;
    count += !record.record.Derives(former, (*record.restore)(chunk.first + u, former));
  }
  return count;
}

// Keeps in the record what it must of the chunk's pointers. One board at a
// time over the chunk, so that the loop keeps that board's state at hand;
// found has room for the chunk's users.
void Keeping::KeepFrom(std::size_t r, const Chunk& chunk, uint32_t* found) {
  Streamed& record = records[r];
  const std::size_t count =
      record.restore ? FindUnrestorable(record, chunk, found) : FindUnderivable(record, chunk, found);
  // The pointers go straight into the record's last block, which is asked for
  // again only when it may not hold another.
  char* start = nullptr;
  char* at = nullptr;
  char* end = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t user = chunk.first + found[i];
    const int16_t former = LoadLittleEndian<int16_t>(chunk.bytes + found[i] * chunk.recordLength + record.offset);
    // Of a pack's, the table marked every pointer it keeps and the negative ones, which round-trip.
    if (!record.restore && former < 0) continue;
    if (static_cast<std::size_t>(end - at) < KeptPointerEncoder::kMostBytes) {
      if (start) held.Used(r, static_cast<std::size_t>(at - start));
      const std::span<char> room = RoomFor(r);
      start = at = room.data();
      end = at + room.size();
    }
    // A pack's record does not store what the swap made of a pointer: its renumbering gives it.
    at = record.encoder.Put(at, {user, former, record.restore ? (*record.restore)(user, former) : int16_t{0}});
  }
  if (start) held.Used(r, static_cast<std::size_t>(at - start));
}

// The user file is read here although the last-read pass reads it again:
// the former pointers must be on stable storage before the journal commits
// the batch, and the pass, which renumbers the file in place a chunk at a
// time, can begin only once the journal is.
void KeepRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                 std::vector<Streamed> records, bool syncEach) {
  const uint32_t whole = users ? WholeRecords(state, *users) : 0;
  for (Streamed& record : records) {
    UndoRecord& undo = record.record;
    if (users) undo.userRecordLength = static_cast<uint32_t>(users->layout.recordLength);
    // A board the user file's table has no entry for has no pointers to keep.
    undo.users = users && Covers(*users, undo.board) ? whole : 0;
    if (undo.users == 0) {
      WriteNewUndoRecord(state, path, undo, syncEach);
      continue;
    }
    record.name = NewUndoRecordName(path, undo.board);
    record.offset = OffsetOf(undo.board);
    if (!record.restore) record.keeps = KeepsOf(undo.kept);
  }
  // Those written whole are done with; in place, as a batch may hold hundreds.
  std::erase_if(records, [](const Streamed& record) { return record.record.users == 0; });
  if (records.empty()) return;
  Keeping keeping{state, records, HeldBlocks(kHeldBytes, records.size()), syncEach};
  std::vector<uint32_t> found(ChunkRecords(*users));
  ForEachChunk(state, *users, whole, [&](const Chunk& chunk) {
    for (std::size_t r = 0; r < records.size(); ++r) keeping.KeepFrom(r, chunk, found.data());
  });
  for (std::size_t r = 0; r < records.size(); ++r) keeping.WriteHeld(r, true);
}

}  // namespace

void WriteUndoRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                      const std::vector<PackUndo>& boards, bool syncEach) {
  std::vector<Streamed> records;
  records.reserve(boards.size());
  for (const PackUndo& board : boards) records.emplace_back(RecordOf(board), nullptr);
  KeepRecords(state, path, users, std::move(records), syncEach);
}

void WriteRestoreUndoRecord(State& state, std::string_view path, const std::optional<UserFile>& users,
                            UndoRecord own, const PointerRestore& restore) {
  own.swapStored = true;
  std::vector<Streamed> records;
  records.emplace_back(std::move(own), &restore);
  KeepRecords(state, path, users, std::move(records), true);
}

}  // namespace tidemark
