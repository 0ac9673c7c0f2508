// Writing the undo records of a batch of packs.
#include "msgbase/undo_keeping.h"

#include <algorithm>
#include <string>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"
#include "msgbase/undo_record.h"

namespace tidemark {
namespace {

// What one read of the user file takes.
constexpr std::size_t kChunkBytes = 2 * 1024 * 1024;

bool Covers(const UserFile& users, int16_t board) { return board >= 0 && board < users.layout.boardsCovered; }

std::size_t OffsetOf(int16_t board) { return kLastReadOffset + 2 * static_cast<std::size_t>(board); }

int64_t WholeRecords(State& state, const UserFile& users) {
  const FileSizeResult size = FindFileSize(state, users.name);
  return size ? static_cast<int64_t>(size.size / users.layout.recordLength) : 0;
}

// Hands over the whole records of the user file a chunk at a time: their bytes and how many.
template <typename Visit>
void ForEachChunk(State& state, const UserFile& users, int64_t records, Visit visit) {
  File file(state);
  file.OpenOrEndRun(users.name, OpenMode::kRead);
  const std::size_t recordLength = users.layout.recordLength;
  std::vector<uint8_t> chunk(std::max<std::size_t>(1, kChunkBytes / recordLength) * recordLength);
  const uint64_t whole = static_cast<uint64_t>(records) * recordLength;
  for (uint64_t at = 0; at < whole;) {
    const auto want = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), whole - at));
    const std::size_t got = file.ReadAt(at, chunk.data(), want) / recordLength * recordLength;
    if (got == 0) break;
    visit(chunk.data(), got / recordLength);
    at += got;
  }
  file.Close();
}

UndoRecord RecordOf(const std::optional<UserFile>& users, const PackUndo& board) {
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
  if (users) record.userRecordLength = static_cast<uint32_t>(users->layout.recordLength);
  return record;
}

// Adds bytes at the end of a new undo record, putting the file on stable storage when asked.
void AppendToRecord(State& state, const std::string& name, std::string_view bytes, bool sync) {
  File file(state);
  EndRunOnFailure(state, file.Open(name, OpenMode::kAppend), {"open", name});
  file.Append(bytes.data(), bytes.size());
  if (sync) file.Sync();
  file.Close();
}

}  // namespace

std::vector<int16_t> ReadPointerColumn(State& state, const UserFile& users, int16_t board) {
  std::vector<int16_t> pointers;
  if (!Covers(users, board)) return pointers;
  const std::size_t recordLength = users.layout.recordLength;
  ForEachChunk(state, users, WholeRecords(state, users), [&](const uint8_t* records, std::size_t count) {
    for (std::size_t r = 0; r < count; ++r) {
      pointers.push_back(static_cast<int16_t>(ReadLittleEndian(records + r * recordLength + OffsetOf(board), 2)));
    }
  });
  return pointers;
}

void WriteUndoRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                      const std::vector<PackUndo>& boards, bool syncEach) {
  struct Streamed {
    std::string name;
    int16_t board;
    uint32_t crc;
  };
  std::vector<Streamed> streamed;
  const int64_t records = users ? WholeRecords(state, *users) : 0;
  for (const PackUndo& board : boards) {
    const UndoRecord record = RecordOf(users, board);
    // A board the user file's table has no entry for has no pointers to keep.
    if (!users || !Covers(*users, record.board)) {
      WriteNewUndoRecord(state, path, record, syncEach);
      continue;
    }
    const std::string head = record.EncodeHead(static_cast<std::size_t>(records));
    const std::string name = NewUndoRecordName(path, record.board);
    File file(state);
    EndRunOnFailure(state, file.Open(name, OpenMode::kCreateNew), {"open", name});
    file.WriteAt(0, head.data(), head.size());
    file.Close();
    streamed.push_back({name, record.board, Crc32(head)});
  }
  if (streamed.empty()) return;
  const std::size_t recordLength = users->layout.recordLength;
  std::string piece;
  ForEachChunk(state, *users, records, [&](const uint8_t* chunk, std::size_t count) {
    for (Streamed& record : streamed) {
      piece.clear();
      for (std::size_t r = 0; r < count; ++r) {
        piece.append(reinterpret_cast<const char*>(chunk + r * recordLength + OffsetOf(record.board)), 2);
      }
      AppendToRecord(state, record.name, piece, false);
      record.crc = Crc32(piece, record.crc);
    }
  });
  for (const Streamed& record : streamed) {
    std::string checksum;
    AppendLittleEndian(checksum, 4, record.crc);
    AppendToRecord(state, record.name, checksum, syncEach);
  }
}

}  // namespace tidemark
