// Writing the undo records of a batch of packs.
#include "msgbase/undo_keeping.h"

#include <algorithm>

#include "core/file_services.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"
#include "msgbase/undo_record.h"

namespace tidemark {
namespace {

// What the pointer columns of one read of the user file may hold together.
constexpr std::size_t kColumnBytes = 2 * 1024 * 1024;
constexpr std::size_t kChunkBytes = 512 * 1024;

void ReadGroup(State& state, const UserFile& users, std::span<const std::size_t> group,
               std::span<const int16_t> boards, int64_t records, const PointerColumnSink& take) {
  std::vector<std::vector<int16_t>> columns(group.size());
  for (auto& column : columns) column.reserve(static_cast<std::size_t>(records));
  File file(state);
  file.OpenOrEndRun(users.name, OpenMode::kRead);
  const std::size_t recordLength = users.layout.recordLength;
  std::vector<uint8_t> chunk(std::max<std::size_t>(1, kChunkBytes / recordLength) * recordLength);
  const uint64_t whole = static_cast<uint64_t>(records) * recordLength;
  for (uint64_t at = 0; at < whole;) {
    const std::size_t got = file.ReadAt(at, chunk.data(), static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), whole - at)));
    if (got < recordLength) break;
    for (std::size_t r = 0; r + recordLength <= got; r += recordLength) {
      for (std::size_t g = 0; g < group.size(); ++g) {
        const uint8_t* at = chunk.data() + r + kLastReadOffset + 2 * static_cast<std::size_t>(boards[group[g]]);
        columns[g].push_back(static_cast<int16_t>(ReadLittleEndian(at, 2)));
      }
    }
    at += got - got % recordLength;
  }
  file.Close();
  for (std::size_t g = 0; g < group.size(); ++g) take(group[g], std::move(columns[g]));
}

}  // namespace

void ReadPointerColumns(State& state, const UserFile& users, std::span<const int16_t> boards,
                        const PointerColumnSink& take) {
  const std::optional<uint64_t> size = FindFileSize(state, users.name);
  // Only whole records have a table.
  const int64_t records = size ? static_cast<int64_t>(*size / users.layout.recordLength) : 0;
  const std::size_t perGroup = std::max<std::size_t>(1, kColumnBytes / std::max<std::size_t>(1, 2 * records));
  std::vector<std::size_t> group;
  auto flush = [&] {
    if (!group.empty()) ReadGroup(state, users, group, boards, records, take);
    group.clear();
  };
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (boards[i] < 0 || boards[i] >= users.layout.boardsCovered) continue;
    group.push_back(i);
    if (group.size() == perGroup) flush();
  }
  flush();
}

void WriteUndoRecords(State& state, std::string_view path, const std::optional<UserFile>& users,
                      const std::vector<PackUndo>& boards, bool syncEach) {
  // Each record is written as soon as its pointers are read, so that only one group's are held.
  auto write = [&](const PackUndo& board, std::vector<int16_t> pointers) {
    const JournalEntry& entry = *board.entry;
    UndoRecord record;
    record.board = entry.board;
    record.formerHeader = entry.formerHeader;
    record.formerText = entry.formerText;
    // Renames keep these, so they are what the swap leaves.
    record.liveHeader = FactsOf(StatIfPresent(state, NewHeaderName(path, entry.board)).value_or(FileStat{}));
    record.liveText = FactsOf(StatIfPresent(state, NewTextName(path, entry.board)).value_or(FileStat{}));
    record.kept = entry.renumbering;
    record.placed = Renumbering(entry.renumbering.newCount());
    for (int16_t r = 1; r <= entry.renumbering.newCount(); ++r) record.placed.Keep(r);
    record.marked = board.marked;
    if (users) record.userRecordLength = static_cast<uint32_t>(users->layout.recordLength);
    record.formerPointers = std::move(pointers);
    WriteNewUndoRecord(state, path, record, syncEach);
  };
  std::vector<int16_t> numbers;
  std::vector<const PackUndo*> covered;
  for (const PackUndo& board : boards) {
    // A board the user file's table has no entry for has no pointers to keep.
    if (!users || board.entry->board < 0 || board.entry->board >= users->layout.boardsCovered) {
      write(board, {});
    } else {
      numbers.push_back(board.entry->board);
      covered.push_back(&board);
    }
  }
  if (numbers.empty()) return;
  ReadPointerColumns(state, *users, numbers,
                     [&](std::size_t i, std::vector<int16_t> pointers) { write(*covered[i], std::move(pointers)); });
}

}  // namespace tidemark
