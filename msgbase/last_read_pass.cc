// The one pass over the user file that renumbers last-read pointers.
#include "msgbase/last_read_pass.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "core/output.h"
#include "dos/crc32.h"
#include "dos/dos_names.h"
#include "dos/little_endian.h"
#include "msgbase/board_report.h"
#include "msgbase/file_search.h"
#include "msgbase/last_read_progress.h"

namespace tidemark {
namespace {

// Shown while the user file is renumbered, erased when it is done.
constexpr std::string_view kMarker = "/LMR";

// What the boards' tables of new pointer values may hold together.
constexpr std::size_t kTableBytes = 2 * 1024 * 1024;

std::optional<UserFileLayout> LayoutOf(std::string_view userFileName) {
  const std::string folded = FoldCase(userFileName);
  for (const UserFileLayout& layout : {kLumaUserFile, kFernUserFile}) {
    if (folded.ends_with(FoldCase(layout.name))) return layout;
  }
  return std::nullopt;
}

std::vector<const JournalEntry*> BoardsIn(const UserFileLayout& layout, const std::vector<const JournalEntry*>& boards) {
  std::vector<const JournalEntry*> covered;
  for (const JournalEntry* entry : boards) {
    // A board the table has no entry for is left alone rather than written outside the table.
    const bool changes = entry->renumbering.ChangesNumbers() || !entry->restoring.empty();
    if (entry->board >= 0 && entry->board < layout.boardsCovered && changes) {
      covered.push_back(entry);
    }
  }
  return covered;
}

std::vector<PointerMap> MapsOf(const std::vector<const JournalEntry*>& boards) {
  std::vector<PointerMap> maps;
  std::size_t tableBytes = 0;
  for (const JournalEntry* entry : boards) {
    const std::size_t bytes = 2 * (static_cast<std::size_t>(entry->renumbering.oldCount()) + 1);
    const bool tabled = tableBytes + bytes <= kTableBytes;
    if (tabled) tableBytes += bytes;
    maps.emplace_back(*entry, tabled);
  }
  return maps;
}

// One pass over the user file: what it renumbers and how it goes through it.
struct PassPlan {
  std::string userFile;
  std::size_t recordLength = 0;
  uint32_t records = 0;          // the whole records the file held when the batch committed
  std::vector<int16_t> boards;   // ascending
  std::vector<PointerMap> maps;  // in the order of boards
  std::size_t spanOffset = 0;    // of the first board's pointer in a record
  uint32_t journalChecksum = 0;

  uint32_t ChunkRecords() const {
    return static_cast<uint32_t>(std::max<std::size_t>(1, kChunkSpanBudget / LastReadChunk::SpanLength(boards)));
  }
  uint64_t SpanAt(uint32_t record) const { return uint64_t{record} * recordLength + spanOffset; }
};

// The entries of the journal for these boards, in their order; empty when one is missing.
std::vector<const JournalEntry*> EntriesOf(const PackJournal& journal, const std::vector<int16_t>& boards) {
  std::vector<const JournalEntry*> entries;
  for (int16_t board : boards) {
    auto entry = std::ranges::find(journal.boards, board, &JournalEntry::board);
    if (entry == journal.boards.end()) return {};
    entries.push_back(&*entry);
  }
  return entries;
}

// Reads the chunk's old pointer bytes from the user file.
LastReadChunk ReadChunk(File& users, const PassPlan& plan, uint32_t index) {
  const uint32_t first = index * plan.ChunkRecords();
  LastReadChunk chunk(plan.journalChecksum, index, first, std::min(plan.ChunkRecords(), plan.records - first),
                      plan.boards);
  const std::size_t span = chunk.spanLength();
  for (uint32_t r = 0; r < chunk.records(); ++r) {
    if (users.ReadAt(plan.SpanAt(first + r), chunk.span(r), span) != span) {
      EndRunOnFailure(users.state(), dos::kInputPastEnd, {"read", plan.userFile});
    }
  }
  return chunk;
}

// Writes the chunk's new pointers, one write per record of the bytes that
// change, then syncs them. A pointer is renumbered from its old value only
// while it still holds it: on a chunk taken up again, any other value was
// renumbered before or moved by the board system since. reread says whether
// the file may differ from the old bytes (a chunk an earlier run began).
// True when some pointer was written.
bool WriteChunk(File& users, const PassPlan& plan, const LastReadChunk& chunk, bool reread) {
  const std::size_t span = chunk.spanLength();
  std::vector<uint8_t> found(reread ? span : 0);  // the bytes as read again
  std::vector<uint8_t> now(span);
  bool wrote = false;
  for (uint32_t r = 0; r < chunk.records(); ++r) {
    const uint8_t* old = chunk.span(r);
    const uint64_t at = plan.SpanAt(chunk.firstRecord() + r);
    const std::size_t user = chunk.firstRecord() + r;
    if (reread && users.ReadAt(at, found.data(), span) != span) {
      EndRunOnFailure(users.state(), dos::kInputPastEnd, {"read", plan.userFile});
    }
    const uint8_t* base = reread ? found.data() : old;
    std::copy(base, base + span, now.begin());
    if (reread) {
      for (const PointerMap& map : plan.maps) {
        const std::size_t offset = map.offset - plan.spanOffset;
        const auto before = static_cast<int16_t>(ReadLittleEndian(old + offset, 2));
        if (static_cast<int16_t>(ReadLittleEndian(base + offset, 2)) != before) continue;
        StoreLittleEndian(now.data() + offset, 2, static_cast<uint16_t>(map(user, before)));
      }
    } else {
      for (const PointerMap& map : plan.maps) {
        const std::size_t offset = map.offset - plan.spanOffset;
        const auto before = static_cast<int16_t>(ReadLittleEndian(old + offset, 2));
        StoreLittleEndian(now.data() + offset, 2, static_cast<uint16_t>(map(user, before)));
      }
    }
    // The changed bytes, from the first that changes to the last.
    const auto from = static_cast<std::size_t>(std::mismatch(base, base + span, now.begin()).first - base);
    if (from == span) continue;
    std::size_t to = span;
    while (base[to - 1] == now[to - 1]) --to;
    users.WriteAt(at + from, now.data() + from, to - from);
    wrote = true;
  }
  users.Sync();
  return wrote;
}

// The user file the journal names, in the directory the run found the journal in
// (a directory copied elsewhere holds its own user file).
std::string UserFileIn(std::string_view path, const PackJournal& journal) {
  return std::string(path) + journal.userFile.substr(DirectoryOfPath(journal.userFile).size());
}

void LeaveUserFile(State& state, std::string_view path, const std::string& userFile, std::string_view why) {
  ReportFileEvent(state, path, std::string_view(userFile).substr(path.size()),
                  std::string(why) + "; its last-read pointers are left as they are");
}

// Goes through the chunks from the one after start, or from the first with a
// fresh crash record; true when some pointer was written.
bool RenumberChunks(State& state, std::string_view path, const PassPlan& plan, File& users,
                    const std::optional<LastReadChunk>& start) {
  const std::string progressName = LastReadProgressName(path);
  File progress(state);
  uint32_t index = 0;
  bool wrote = false;
  if (start) {
    EndRunOnFailure(state, progress.Open(progressName, OpenMode::kReadWrite), {"open", progressName});
    wrote = WriteChunk(users, plan, *start, true);
    index = start->index() + 1;
  } else {
    EndRunOnFailure(state, progress.Open(progressName, OpenMode::kCreateNew), {"open", progressName});
  }
  for (; uint64_t{index} * plan.ChunkRecords() < plan.records; ++index) {
    LastReadChunk chunk = ReadChunk(users, plan, index);
    WriteChunkRecord(progress, chunk);
    // The record must be found after a power loss before any pointer it guards is written.
    if (index == 0) EndRunOnFailure(state, SyncDirectoryOf(state, progressName), {"write", progressName});
    wrote = WriteChunk(users, plan, chunk, false) || wrote;
  }
  progress.Close();
  return wrote;
}

}  // namespace

PointerMap::PointerMap(const JournalEntry& entry, bool tabled)
    : offset(kLastReadOffset + 2 * static_cast<std::size_t>(entry.board)), renumbering_(&entry.renumbering) {
  if (!entry.restoring.empty()) {
    restore_ = DecodeRestoreStep(entry.restoring);
    leaveAlone_ = !restore_;
    return;
  }
  if (!tabled) return;
  table_.resize(static_cast<std::size_t>(renumbering_->oldCount()) + 1);
  for (std::size_t p = 0; p < table_.size(); ++p) table_[p] = renumbering_->Map(static_cast<int16_t>(p));
}

std::optional<UserFile> FindUserFile(State& state, std::string_view path) {
  for (const UserFileLayout& layout : {kLumaUserFile, kFernUserFile}) {
    std::string name = std::string(path) + layout.name;
    if (FindFileSize(state, name)) return UserFile{name, layout};
  }
  return std::nullopt;
}

bool RemoveLastReadProgress(State& state, std::string_view path) {
  const std::string name = LastReadProgressName(path);
  FileStat stat;
  // While a journal stands, its pass may still be owed.
  if (StatFile(state, JournalName(path), stat) != dos::kFileNotFound) return false;
  if (StatFile(state, name, stat) != dos::kOk) return false;
  EndRunOnFailure(state, SyncDirectoryOf(state, name), {"write", path});
  return DeleteFile(state, name) == dos::kOk;
}

bool OwesLastReadPass(const UserFile& users, const std::vector<const JournalEntry*>& boards) {
  return !BoardsIn(users.layout, boards).empty();
}

bool RenumberLastRead(State& state, std::string_view path, const PackJournal& journal,
                      const std::vector<const JournalEntry*>& swappedIn) {
  if (journal.userFile.empty()) return false;
  LocationMark mark(state, location::kAdjustLastRead);
  PassPlan plan;
  plan.userFile = UserFileIn(path, journal);
  const std::optional<UserFileLayout> layout = LayoutOf(plan.userFile);
  if (!layout) return false;
  plan.recordLength = layout->recordLength;
  plan.journalChecksum = Crc32(EncodeJournal(journal));

  std::optional<LastReadChunk> start;
  switch (FindChunkRecord(state, path, plan.journalChecksum, start)) {
    case ProgressFound::kUnreadable:
      LeaveUserFile(state, path, plan.userFile, "the record of a pass an earlier run began cannot be read");
      return false;
    case ProgressFound::kStale:
      EndRunOnFailure(state, DeleteFile(state, LastReadProgressName(path)), {"delete", LastReadProgressName(path)});
      break;
    case ProgressFound::kNone:
    case ProgressFound::kThisBatch: break;
  }
  std::vector<const JournalEntry*> boards = start ? EntriesOf(journal, start->boards()) : BoardsIn(*layout, swappedIn);
  if (boards.empty()) return false;
  std::ranges::sort(boards, {}, &JournalEntry::board);
  for (const JournalEntry* entry : boards) plan.boards.push_back(entry->board);
  plan.maps = MapsOf(boards);
  plan.spanOffset = plan.maps.front().offset;

  const std::optional<FileStat> stat = StatIfPresent(state, plan.userFile);
  // Gone since: nothing is left to renumber.
  if (!stat) return false;
  if (stat->identity != journal.userFileIdentity || stat->size < journal.userFileSize) {
    LeaveUserFile(state, path, plan.userFile, "not the file the pack's journal names (copied or replaced since)");
    return false;
  }
  plan.records = static_cast<uint32_t>(journal.userFileSize / plan.recordLength);

  ShowMsg(state, std::string(kMarker) + ";");
  File users(state);
  // Opened through a symbolic link, the file is renumbered where it lies.
  EndRunOnFailure(state, users.Open(plan.userFile, OpenMode::kReadWrite), {"open", plan.userFile});
  const bool wrote = plan.records > 0 && RenumberChunks(state, path, plan, users, start);
  users.Close();
  ShowMsg(state, ErasedInPlace(kMarker.size()) + ";");
  return wrote;
}

}  // namespace tidemark
