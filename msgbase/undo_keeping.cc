// Writing the undo records of a batch.
#include "msgbase/undo_keeping.h"

#include <algorithm>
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
// What the records' kept pointers may take in memory together before they are written out.
constexpr std::size_t kHeldBytes = 512 * 1024;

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
  std::string held;  // kept pointers not yet written
  uint32_t crc = 0;

  void Keep(uint32_t user, int16_t former) {
    if (!restore) {
      // For a pack's record the same as Derives(former, Swapped(former)), at the cost of a bit.
      if (!record.kept.RoundTrips(former)) encoder.Append(held, {user, former, record.Swapped(former)});
      return;
    }
    const int16_t swapped = (*restore)(user, former);
    if (!record.Derives(former, swapped)) encoder.Append(held, {user, former, swapped});
  }
};

// Writes out what the record holds, and with its last pointers its checksum,
// putting the file on stable storage when asked.
void WriteHeld(State& state, Streamed& record, bool last, bool sync) {
  record.crc = Crc32(record.held, record.crc);
  if (last) AppendLittleEndian(record.held, 4, record.crc);
  if (record.held.empty()) return;
  File file(state);
  EndRunOnFailure(state, file.Open(record.name, OpenMode::kAppend), {"open", record.name});
  file.Append(record.held.data(), record.held.size());
  if (sync) file.Sync();
  file.Close();
  // Its memory goes too: the budget counts what the records take.
  std::string().swap(record.held);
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
  const std::size_t recordLength = users->layout.recordLength;
  ForEachChunk(state, *users, whole, [&](const uint8_t* chunk, uint32_t first, std::size_t count) {
    std::size_t held = 0;
    // User by user, so that the boards' pointers are read where they lie side by side.
    for (std::size_t r = 0; r < count; ++r) {
      const uint8_t* user = chunk + r * recordLength;
      const auto number = static_cast<uint32_t>(first + r);
      for (Streamed& record : streamed) {
        record.Keep(number, static_cast<int16_t>(ReadLittleEndian(user + OffsetOf(record.record.board), 2)));
      }
    }
    for (const Streamed& record : streamed) held += record.held.capacity();
    if (held < kHeldBytes) return;
    for (Streamed& record : streamed) WriteHeld(state, record, false, false);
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
