// The one pass over the user file that renumbers last-read pointers.
#include "msgbase/last_read_pass.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "core/output.h"
#include "dos/crc32.h"
#include "dos/dos_names.h"
#include "dos/little_endian.h"
#include "msgbase/board_report.h"
#include "msgbase/file_search.h"
#include "msgbase/window_renumbering.h"

namespace tidemark {
namespace {

// Shown while the user file is renumbered, erased when it is done.
constexpr std::string_view kMarker = "/LMR";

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

// One pass over the user file: what it renumbers and how it goes through it.
struct PassPlan {
  std::string userFile;
  std::string progressName;
  std::size_t recordLength = 0;
  uint32_t records = 0;          // the whole records the file held when the batch committed
  std::vector<int16_t> boards;  // ascending
  WindowRenumbering renumbering;
  std::size_t window = 0;  // the bytes from the first board's pointer to the last's
  uint32_t journalChecksum = 0;
  SpanLayout layout;

  uint64_t WindowAt(uint32_t record) const { return uint64_t{record} * recordLength + renumbering.offset(); }
  bool HasSpan(uint32_t index) const { return uint64_t{index} * layout.spanRecords < records; }
  Span SpanOf(uint32_t index) const {
    const uint32_t first = index * layout.spanRecords;
    return {journalChecksum, index, first, std::min(layout.spanRecords, records - first), boards};
  }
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

// The window of bytes at offset of a file, ending the run when the file is shorter.
const uint8_t* WindowOf(File& file, uint64_t offset, std::size_t window) {
  const std::string_view bytes = file.View(offset, window);
  if (bytes.size() != window) EndRunOnFailure(file.state(), dos::kInputPastEnd, {"read", file.path()});
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

// Puts the span's old pointer bytes on stable storage in its crash record.
void RecordSpan(File& users, File& progress, const PassPlan& plan, const Span& span) {
  SpanRecordWriter record(progress, plan.layout, span);
  for (uint32_t r = 0; r < span.records; ++r) {
    const uint8_t* window = WindowOf(users, plan.WindowAt(span.firstRecord + r), plan.window);
    record.Add({reinterpret_cast<const char*>(window), plan.window});
  }
  record.Seal();
}

// The range of bytes in which a and b (size bytes each) differ, a word at a
// time from either end: the boards that change are mostly among the first and
// the last of a window. Empty (from == to) when they do not differ.
std::pair<std::size_t, std::size_t> DifferingBytes(const uint8_t* a, const uint8_t* b, std::size_t size) {
  std::size_t from = 0;
  while (from + 8 <= size && LoadLittleEndian<uint64_t>(a + from) == LoadLittleEndian<uint64_t>(b + from)) from += 8;
  while (from < size && a[from] == b[from]) ++from;
  if (from == size) return {size, size};
  std::size_t to = size;
  while (to >= from + 8 && LoadLittleEndian<uint64_t>(a + to - 8) == LoadLittleEndian<uint64_t>(b + to - 8)) to -= 8;
  while (a[to - 1] == b[to - 1]) --to;
  return {from, to};
}

// The old pointer bytes of one piece of a span: the user file is read afresh
// before each piece is written, so that a pointer the board system moves
// meanwhile is overwritten only within one piece's time, as when a pass went
// a chunk of this size at a time.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Writes the span's new pointers from the old ones its crash record holds,
// one write per record of the bytes that change, then syncs them; true when
// some pointer was written. A span an earlier run began, or one larger than a
// piece, is read again from the file piece by piece for what each pointer
// holds now; only the span just recorded that is one piece takes its record
// for what the file holds, its read as fresh as a piece's.
bool RenumberSpan(File& users, File& progress, const PassPlan& plan, const Span& span, bool begunBefore) {
  const bool reread = begunBefore || uint64_t{span.records} * plan.window > kPieceBytes;
  const uint32_t pieceRecords = static_cast<uint32_t>(std::max<std::size_t>(1, kPieceBytes / plan.window));
  std::vector<uint8_t> now(plan.window);
  bool wrote = false;
  for (uint32_t r = 0; r < span.records; ++r) {
    const uint32_t user = span.firstRecord + r;
    if (reread && r % pieceRecords == 0) users.ForgetReadAhead();
    const uint8_t* old = WindowOf(progress, OldWindowAt(plan.layout, span, r), plan.window);
    const uint8_t* found = reread ? WindowOf(users, plan.WindowAt(user), plan.window) : old;
    plan.renumbering.Apply(user, old, found, now.data());
    const auto [from, to] = DifferingBytes(found, now.data(), plan.window);
    if (from >= to) continue;
    users.WriteAt(plan.WindowAt(user) + from, now.data() + from, to - from);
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

// Goes through the spans from the one after the latest the crash record
// holds, which is finished first, or from the first; true when some pointer
// was written.
bool RenumberSpans(State& state, const PassPlan& plan, File& users, const ProgressLook& look) {
  File progress(state);
  const bool made = look.found == ProgressFound::kNone;
  EndRunOnFailure(state, progress.Open(plan.progressName, made ? OpenMode::kCreateNew : OpenMode::kReadWrite),
                  {"open", plan.progressName});
  // The swap's renames, and the record's name, reach stable storage before
  // any pointer is written: a pointer renumbered for a board whose swap a
  // power loss then undid would be wrong for the board put back.
  EndRunOnFailure(state, SyncDirectoryOf(state, plan.progressName), {"write", plan.progressName});
  uint32_t index = 0;
  bool wrote = false;
  if (look.latest) {
    wrote = RenumberSpan(users, progress, plan, *look.latest, true);
    index = look.latest->index + 1;
  }
  for (; plan.HasSpan(index); ++index) {
    const Span span = plan.SpanOf(index);
    RecordSpan(users, progress, plan, span);
    wrote = RenumberSpan(users, progress, plan, span, false) || wrote;
  }
  progress.Close();
  return wrote;
}

}  // namespace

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
                      const std::vector<const JournalEntry*>& swappedIn, std::size_t spanBudget) {
  if (journal.userFile.empty()) return false;
  LocationMark mark(state, location::kAdjustLastRead);
  PassPlan plan;
  plan.userFile = UserFileIn(path, journal);
  plan.progressName = LastReadProgressName(path);
  const std::optional<UserFileLayout> layout = LayoutOf(plan.userFile);
  if (!layout) return false;
  plan.recordLength = layout->recordLength;
  plan.journalChecksum = Crc32(EncodeJournal(journal));

  const ProgressLook look = FindSpanRecord(state, path, plan.journalChecksum);
  // The record made with the journal goes only once the pass is done.
  if (journal.passRecordAtCommit && look.found == ProgressFound::kNone && !StatIfPresent(state, plan.progressName)) {
    return false;
  }
  if (look.found == ProgressFound::kUnreadable) {
    LeaveUserFile(state, path, plan.userFile, "the record of a pass an earlier run began cannot be read");
    return false;
  }
  std::vector<const JournalEntry*> boards =
      look.latest ? EntriesOf(journal, look.latest->boards) : BoardsIn(*layout, swappedIn);
  if (boards.empty()) return false;
  std::ranges::sort(boards, {}, &JournalEntry::board);
  for (const JournalEntry* entry : boards) plan.boards.push_back(entry->board);
  plan.renumbering = WindowRenumbering(boards);
  plan.window = WindowLength(plan.boards);
  plan.layout = look.latest ? look.layout : SpanLayout::Of(plan.boards, spanBudget);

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
  const bool wrote = plan.records > 0 && RenumberSpans(state, plan, users, look);
  users.Close();
  ShowMsg(state, ErasedInPlace(kMarker.size()) + ";");
  return wrote;
}

JournalWithPassRecord::JournalWithPassRecord(State& state, std::string_view path, const PackJournal& journal)
    : state_(state), unwinding_(std::uncaught_exceptions()) {
  if (!journal.userFile.empty()) record_ = LastReadProgressName(path);
  try {
    if (!record_.empty()) {
      File progress(state);
      // One an earlier batch left serves as well: the pass finds nothing of its own in it.
      if (const int code = progress.Open(record_, OpenMode::kCreateNew); code != dos::kFileAlreadyExists) {
        EndRunOnFailure(state, code, {"open", record_});
      }
      progress.Close();
    }
    WriteJournal(state, path, journal);
  } catch (...) {
    RemoveEmptyRecord();
    throw;
  }
}

JournalWithPassRecord::~JournalWithPassRecord() {
  if (std::uncaught_exceptions() > unwinding_) RemoveEmptyRecord();
}

void JournalWithPassRecord::RemoveEmptyRecord() {
  if (!record_.empty()) RemoveEmptyPassRecord(state_.host.files, DirectoryOfPath(record_));
}

void RemoveEmptyPassRecord(FileSystem& host, std::string_view path) {
  const std::string record = LastReadProgressName(path);
  const std::string journal = JournalName(path);
  FileStat stat;
  if (host.Stat(record, stat, Look::kCached, Ask::kBasics) != dos::kOk || stat.holds != NameHolds::kFile ||
      stat.size != 0) {
    return;
  }
  // Beside a journal that stands, or that could come back after a power loss, the empty record
  // is what says the batch's pass is still owed.
  if (host.Stat(journal, stat, Look::kConfirmMissing, Ask::kBasics) != dos::kOk || stat.holds != NameHolds::kNothing) {
    return;
  }
  if (host.SyncDirectory(journal) == dos::kOk) host.Remove(record);
}

}  // namespace tidemark
