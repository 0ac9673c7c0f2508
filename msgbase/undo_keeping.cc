// Writing the undo records of a batch.
#include "msgbase/undo_keeping.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"

namespace tidemark {
namespace {

// What one read of the user file takes.
constexpr std::size_t kChunkBytes = 512 * 1024;
// What the records' kept pointers not yet written may take together: one
// buffer, a slice of it for each record, so that the heap is left as it was.
constexpr std::size_t kHeldBytes = 1024 * 1024;
// Room in a slice for any kept pointer.
constexpr std::size_t kLeastSlice = 16;

bool Covers(const UserFile& users, int16_t board) { return board >= 0 && board < users.layout.boardsCovered; }

std::size_t OffsetOf(int16_t board) { return kLastReadOffset + 2 * static_cast<std::size_t>(board); }

uint32_t WholeRecords(State& state, const UserFile& users) {
  const FileSizeResult size = FindFileSize(state, users.name);
  return size ? static_cast<uint32_t>(size.size / users.layout.recordLength) : 0;
}

// Hands over the first records of the user file a chunk at a time: their
// bytes, the number of the first of them (from 0) and how many.
template <typename Visit>
void ForEachChunk(State& state, const UserFile& users, uint32_t records, Visit visit) {
  File file(state);
  file.OpenOrEndRun(users.name, OpenMode::kRead);
  const std::size_t recordLength = users.layout.recordLength;
  std::vector<uint8_t> chunk(std::max<std::size_t>(1, kChunkBytes / recordLength) * recordLength);
  for (uint32_t first = 0; first < records;) {
    const std::size_t want = std::min<std::size_t>(chunk.size() / recordLength, records - first) * recordLength;
    const std::size_t count = file.ReadAt(uint64_t{first} * recordLength, chunk.data(), want) / recordLength;
    if (count == 0) break;
    visit(chunk.data(), first, count);
    first += static_cast<uint32_t>(count);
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

// A record on its way to stable storage: its head is written, its kept
// pointers follow as the user file is read.
struct Streamed {
  Streamed(UndoRecord undo, const PointerRestore* restoring)
      : record(std::move(undo)), restore(restoring), encoder(record.swapStored) {}

  UndoRecord record;
  const PointerRestore* restore;  // where a restore takes each pointer; nothing for a pack
  std::string name;
  KeptPointerEncoder encoder;
  std::span<char> slice;  // where its kept pointers wait to be written
  std::size_t held = 0;   // the bytes of the slice in use
  uint32_t crc = 0;

  // Adds to piece the user's kept pointer, if the record keeps one; true when it does.
  bool Keep(uint32_t user, int16_t former, std::string& piece) {
    if (!restore) {
      // For a pack's record the same as Derives(former, Swapped(former)), at the cost of a bit.
      if (record.kept.RoundTrips(former)) return false;
      encoder.Append(piece, {user, former, record.Swapped(former)});
      return true;
    }
    const int16_t swapped = (*restore)(user, former);
    if (record.Derives(former, swapped)) return false;
    encoder.Append(piece, {user, former, swapped});
    return true;
  }
};

// Writes out what the record holds, and with its last pointers its checksum,
// putting the file on stable storage when asked.
void WriteHeld(State& state, Streamed& record, bool last, bool sync) {
  const std::string_view held(record.slice.data(), record.held);
  record.crc = Crc32(held, record.crc);
  std::string checksum;
  if (last) AppendLittleEndian(checksum, 4, record.crc);
  if (held.empty() && checksum.empty()) return;
  File file(state);
  EndRunOnFailure(state, file.Open(record.name, OpenMode::kAppend), {"open", record.name});
  file.Append(held.data(), held.size());
  file.Append(checksum.data(), checksum.size());
  if (sync) file.Sync();
  file.Close();
  record.held = 0;
}

// Puts a kept pointer in the record's slice, writing out the slice first when it is full.
void Hold(State& state, Streamed& record, std::string_view piece) {
  if (record.held + piece.size() > record.slice.size()) WriteHeld(state, record, false, false);
  std::copy(piece.begin(), piece.end(), record.slice.begin() + static_cast<std::ptrdiff_t>(record.held));
  record.held += piece.size();
}

// The user file is read here although the last-read pass reads it again:
// the former pointers must be on stable storage before the journal commits
// the batch, and the pass, which renumbers the file in place a chunk at a
// time, can begin only once the journal is.
void KeepRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                 std::vector<Streamed> records, bool syncEach) {
  const uint32_t whole = users ? WholeRecords(state, *users) : 0;
  std::vector<Streamed> streamed;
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
    const std::string head = undo.EncodeHead();
    File file(state);
    EndRunOnFailure(state, file.Open(record.name, OpenMode::kCreateNew), {"open", record.name});
    file.WriteAt(0, head.data(), head.size());
    file.Close();
    record.crc = Crc32(head);
    streamed.push_back(std::move(record));
  }
  if (streamed.empty()) return;
  const std::size_t slice = std::max(kHeldBytes / streamed.size(), kLeastSlice);
  const std::unique_ptr<char[]> buffer(new char[slice * streamed.size()]);
  for (std::size_t i = 0; i < streamed.size(); ++i) streamed[i].slice = {buffer.get() + i * slice, slice};
  const std::size_t recordLength = users->layout.recordLength;
  std::string piece;
  ForEachChunk(state, *users, whole, [&](const uint8_t* chunk, uint32_t first, std::size_t count) {
    // User by user, so that the boards' pointers are read where they lie side by side.
    for (std::size_t r = 0; r < count; ++r) {
      const uint8_t* user = chunk + r * recordLength;
      const auto number = static_cast<uint32_t>(first + r);
      for (Streamed& record : streamed) {
        piece.clear();
        const auto former = static_cast<int16_t>(ReadLittleEndian(user + OffsetOf(record.record.board), 2));
        if (record.Keep(number, former, piece)) Hold(state, record, piece);
      }
    }
  });
  for (Streamed& record : streamed) WriteHeld(state, record, true, syncEach);
}

}  // namespace

void WriteUndoRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                      const std::vector<PackUndo>& boards, bool syncEach) {
  std::vector<Streamed> records;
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
