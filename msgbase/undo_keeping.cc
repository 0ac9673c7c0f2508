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
// buffer, a slice of it for each record, so that the heap is left as it was.
constexpr std::size_t kHeldBytes = 1024 * 1024;
// Room in a slice for any kept pointer.
constexpr std::size_t kLeastSlice = KeptPointerEncoder::kMostBytes;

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

int16_t PointerAt(const uint8_t* at) { return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8)); }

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

// A record on its way to stable storage: its kept pointers wait in its
// slice while the user file is read, and go out with its head when the slice
// is first written out, so that a record that fits is written in one go.
struct Streamed {
  Streamed(UndoRecord undo, const PointerRestore* restoring)
      : record(std::move(undo)), restore(restoring), encoder(record.swapStored) {}

  UndoRecord record;
  const PointerRestore* restore;  // where a restore takes each pointer; nothing for a pack
  std::vector<uint8_t> keeps;     // a pack's: KeepsOf its renumbering
  std::string name;
  std::size_t offset = 0;  // of the board's pointer in a user record
  KeptPointerEncoder encoder;
  std::span<char> slice;  // where its kept pointers wait to be written
  std::size_t held = 0;   // the bytes of the slice in use
  bool begun = false;     // whether its file holds its head
  uint32_t crc = 0;       // of what its file holds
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

// Writes out what the record holds, and with its last pointers its checksum,
// putting the file on stable storage when asked.
void WriteHeld(State& state, Streamed& record, bool last, bool sync) {
  const std::string head = record.begun ? std::string() : record.record.EncodeHead();
  const std::string_view held(record.slice.data(), record.held);
  record.crc = Crc32(held, Crc32(head, record.crc));
  std::string checksum;
  if (last) AppendLittleEndian(checksum, 4, record.crc);
  File file(state);
  EndRunOnFailure(state, file.Open(record.name, record.begun ? OpenMode::kAppend : OpenMode::kCreateNew),
                  {"open", record.name});
  for (const std::string_view bytes : {std::string_view(head), held, std::string_view(checksum)}) {
    file.Append(bytes.data(), bytes.size());
  }
  if (sync) file.Sync();
  file.Close();
  record.begun = true;
  record.held = 0;
}

// Puts the user's kept pointer in the record's slice, writing out the slice first when it may not hold it.
inline void Hold(State& state, Streamed& record, const KeptPointer& pointer) {
  if (record.held + KeptPointerEncoder::kMostBytes > record.slice.size()) WriteHeld(state, record, false, false);
  char* const at = record.slice.data() + record.held;
  record.held += static_cast<std::size_t>(record.encoder.Put(at, pointer) - at);
}

// Which of the chunk's users a pack's record keeps the pointer of, by
// ascending user: their places in the chunk go to found, and how many they
// are comes back. Pointers are as good as random, so the test is made
// without a branch on them.
std::size_t FindUnderivable(const Streamed& record, const Chunk& chunk, uint32_t* found) {
  const uint8_t* pointer = chunk.bytes + record.offset;
  const uint8_t* keeps = record.keeps.data();
  const auto beyond = static_cast<int32_t>(record.keeps.size() - 1);
  std::size_t count = 0;
  for (uint32_t r = 0; r < chunk.count; ++r, pointer += chunk.recordLength) {
    found[count] = r;
    count += keeps[std::clamp<int32_t>(PointerAt(pointer), 0, beyond)];
  }
  return count;
}

// Keeps in the record what it must of the chunk's pointers. One board at a
// time over the chunk, so that the loop keeps that board's state at hand;
// found has room for the chunk's users.
void KeepFrom(State& state, Streamed& record, const Chunk& chunk, uint32_t* found) {
  if (const PointerRestore* restore = record.restore) {
    for (uint32_t r = 0; r < chunk.count; ++r) {
      const uint32_t user = chunk.first + r;
      const int16_t former = PointerAt(chunk.bytes + r * chunk.recordLength + record.offset);
      const int16_t swapped = (*restore)(user, former);
      if (!record.record.Derives(former, swapped)) Hold(state, record, {user, former, swapped});
    }
    return;
  }
  const std::size_t count = FindUnderivable(record, chunk, found);
  for (std::size_t i = 0; i < count; ++i) {
    const int16_t former = PointerAt(chunk.bytes + found[i] * chunk.recordLength + record.offset);
    // Not what the swap made of it: a pack's record does not store that, its renumbering gives it.
    Hold(state, record, {chunk.first + found[i], former, 0});
  }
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
  const std::size_t slice = std::max(kHeldBytes / records.size(), kLeastSlice);
  const std::unique_ptr<char[]> buffer(new char[slice * records.size()]);
  for (std::size_t i = 0; i < records.size(); ++i) records[i].slice = {buffer.get() + i * slice, slice};
  std::vector<uint32_t> found(ChunkRecords(*users));
  ForEachChunk(state, *users, whole, [&](const Chunk& chunk) {
    for (Streamed& record : records) KeepFrom(state, record, chunk, found.data());
  });
  for (Streamed& record : records) WriteHeld(state, record, true, syncEach);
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
