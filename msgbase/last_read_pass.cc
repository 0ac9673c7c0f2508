// The one pass over the user file that renumbers last-read pointers.
#include "msgbase/last_read_pass.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "core/output.h"
#include "dos/dos_names.h"
#include "dos/little_endian.h"
#include "msgbase/file_search.h"

namespace tidemark {
namespace {

// Shown while the user file is rewritten, erased when it is done.
constexpr std::string_view kMarker = "/LMR";

// Large enough that each chunk goes to the host in one write, past the file buffer.
constexpr std::size_t kChunkBytes = 512 * 1024;
// What the boards' tables of new pointer values may hold together.
constexpr std::size_t kTableBytes = 2 * 1024 * 1024;

// The renamed copy is written under this name until it replaces the user file.
std::string NewUserFileName(std::string_view userFileName) { return std::string(DirectoryOfPath(userFileName)) + "LASTREAD.NEW"; }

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

void RenumberRecord(uint8_t* record, std::size_t user, const std::vector<PointerMap>& maps) {
  for (const PointerMap& map : maps) {
    uint8_t* at = record + map.offset;
    const int16_t mapped = map(user, static_cast<int16_t>(ReadLittleEndian(at, 2)));
    StoreLittleEndian(at, 2, static_cast<uint16_t>(mapped));
  }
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

bool DiscardNewUserFile(State& state, std::string_view path) {
  const std::string name = NewUserFileName(std::string(path) + kLumaUserFile.name);
  FileStat stat;
  if (StatFile(state, name, stat) != dos::kOk) return false;
  EndRunOnFailure(state, DeleteFile(state, name), {"delete", name});
  return true;
}

bool OwesLastReadPass(const UserFile& users, const std::vector<const JournalEntry*>& boards) {
  return !BoardsIn(users.layout, boards).empty();
}

bool RenumberLastRead(State& state, std::string_view userFileName, const std::vector<const JournalEntry*>& boards) {
  LocationMark mark(state, location::kAdjustLastRead);
  const std::optional<UserFileLayout> layout = LayoutOf(userFileName);
  if (!layout) return false;
  const std::vector<const JournalEntry*> covered = BoardsIn(*layout, boards);
  if (covered.empty()) return false;
  const std::vector<PointerMap> maps = MapsOf(covered);

  ShowMsg(state, std::string(kMarker) + ";");
  const std::string fresh = NewUserFileName(userFileName);
  // A copy a cut-short pass left behind is of no use.
  (void)DeleteFile(state, fresh);
  File users(state);
  File copy(state);
  EndRunOnFailure(state, users.Open(userFileName, OpenMode::kRead), {"open", userFileName});
  EndRunOnFailure(state, copy.Open(fresh, OpenMode::kCreateNew), {"open", fresh});
  const std::size_t recordLength = layout->recordLength;
  std::vector<uint8_t> chunk(std::max<std::size_t>(1, kChunkBytes / recordLength) * recordLength);
  const uint64_t length = users.Length();
  for (uint64_t at = 0; at < length;) {
    const std::size_t got = users.ReadAt(at, chunk.data(), static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), length - at)));
    if (got == 0) break;
    // Only whole records are renumbered; a partial last one is copied as it stands.
    for (std::size_t r = 0; r + recordLength <= got; r += recordLength) {
      RenumberRecord(chunk.data() + r, static_cast<std::size_t>((at + r) / recordLength), maps);
    }
    copy.WriteAt(at, chunk.data(), got);
    at += got;
  }
  copy.Sync();
  copy.Close();
  users.Close();
  // The caller syncs the directory, for this and the batch's renames at once.
  EndRunOnFailure(state, ReplaceFile(state, fresh, userFileName), {"replace", userFileName});

  ShowMsg(state, ErasedInPlace(kMarker.size()) + ";");
  return true;
}

}  // namespace tidemark
