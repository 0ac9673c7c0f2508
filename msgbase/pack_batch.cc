// A batch of packs in one directory, committed together.
#include "msgbase/pack_batch.h"

#include <algorithm>
#include <utility>

#include "core/error_trap.h"
#include "core/error_words.h"
#include "core/file_services.h"
#include "msgbase/board_files.h"
#include "msgbase/board_report.h"
#include "msgbase/board_swap.h"
#include "msgbase/last_read_pass.h"
#include "msgbase/msg_header.h"
#include "msgbase/pack_copy.h"
#include "msgbase/undo_keeping.h"
#include "msgbase/user_file.h"

namespace tidemark {
namespace {

// What one crash may cost at most, and what the renumberings may hold.
constexpr uint64_t kBatchBytes = uint64_t{256} << 20;
constexpr std::size_t kBatchRenumberingBytes = std::size_t{1} << 20;
// Room kept for the journal's names and facts on top of its renumberings.
constexpr uint64_t kJournalReserve = 64 * 1024;

// Why a board the board system posted to during the pack is left, before the journal or at the swap.
constexpr char kChangedMeanwhile[] =
    "changed while it was packed (a message was posted); left as it is, to be packed next time";

constexpr char kNotRecognised[] =
    "its files changed during the swap in a way the pack does not recognise; left as it is";

// The records a command marked, as the undo record keeps them: a bit per record of the board.
Renumbering MarkedAmong(const std::vector<int32_t>& marked, int64_t records) {
  Renumbering bits(static_cast<int16_t>(records));
  for (int32_t record : marked) {
    if (record <= records) bits.Keep(static_cast<int16_t>(record));
  }
  return bits;
}

BoardOutcome::Action ActionOf(const PackResult& result, BoardOutcome::Action packedAs) {
  switch (result.outcome) {
    case PackResult::Outcome::kPacked: return packedAs;
    case PackResult::Outcome::kRemovedEmpty: return BoardOutcome::Action::kRemovedEmpty;
    case PackResult::Outcome::kOversized:
    case PackResult::Outcome::kLeft: return BoardOutcome::Action::kSkipped;
    default: return BoardOutcome::Action::kUnchanged;
  }
}

}  // namespace

PackBatch::PackBatch(State& state, std::string path, Sync sync)
    : state_(state), path_(std::move(path)), sync_(sync), keepsUndo_(state.deleteBackups == 0) {}

PackBatch::~PackBatch() {
  if (journalWritten_) return;
  // Unwinding or never committed: the live files were not touched, so only
  // the new files go. The host is used directly: the run may be ending.
  for (const Pending& pending : pending_) {
    state_.host.files.Remove(NewHeaderName(path_, pending.entry.board));
    state_.host.files.Remove(NewTextName(path_, pending.entry.board));
    state_.host.files.Remove(NewUndoRecordName(path_, pending.entry.board));
  }
  // A journal that was not wholly written and synced committed nothing.
  if (pending_.empty()) return;
  state_.host.files.Remove(JournalName(path_));
  RemoveEmptyPassRecord(state_.host.files, path_);
}

bool PackBatch::Full() const {
  return bytesWritten_ >= kBatchBytes || renumberingBytes_ >= kBatchRenumberingBytes;
}

void PackBatch::Leave(PackResult& result, std::string why) {
  ReportBoardEvent(state_, result.board, path_, ": " + why);
  result.outcome = PackResult::Outcome::kLeft;
  result.why = std::move(why);
  result.newCount = result.oldCount;
  result.bytesAfter = result.bytesBefore;
}

void PackBatch::Discard(int16_t board) {
  // A new file that stays is thrown away by the next run's recovery.
  (void)DeleteFile(state_, NewHeaderName(path_, board));
  (void)DeleteFile(state_, NewTextName(path_, board));
  (void)DeleteFile(state_, NewUndoRecordName(path_, board));
  std::erase_if(pending_, [board](const Pending& pending) { return pending.entry.board == board; });
}

LiveFiles PackBatch::Look(int16_t board) {
  LiveFiles look{board, {}, {}};
  FileStat stat;
  // Case twins keep a board as it is (WhyFilesKeepBoard).
  if (StatFile(state_, HeaderFileName(path_, board), stat, Ask::kCaseTwins) == dos::kOk) look.header = stat;
  if (look.header && StatFile(state_, TextFileName(path_, board), stat, Ask::kCaseTwins) == dos::kOk) look.text = stat;
  return look;
}

void PackBatch::Add(const PackRequest& request, const LiveFiles& look) {
  LocationMark mark(state_, location::kPackBoard);
  results_.push_back({});
  results_.back().board = request.board;
  packedAs_.push_back(request.packedAs);
  Prepare(request, look, results_.back());
}

void PackBatch::AddWritten(int16_t board, BoardOutcome::Action writtenAs, const NewFilesWriter& write) {
  LocationMark mark(state_, location::kPackBoard);
  results_.push_back({});
  results_.back().board = board;
  packedAs_.push_back(writtenAs);
  PackResult& result = results_.back();
  if (!checks_) checks_ = CheckWrites(state_, path_);
  if (auto why = checks_->WhyReadOnly(board, true)) {
    Leave(result, *why);
    return;
  }
  // Registered before the new files exist, so that they go if anything fails from here.
  JournalEntry entry;
  entry.board = board;
  pending_.push_back({std::move(entry), results_.size() - 1, {}});
  if (std::optional<std::string> why = write(result, pending_.back().entry)) {
    Discard(board);
    Leave(result, *why);
    return;
  }
  JournalEntry& written = pending_.back().entry;
  written.newHeader = NewFileFacts(HeaderFileName(path_, board), NewHeaderName(path_, board));
  written.newText = NewFileFacts(TextFileName(path_, board), NewTextName(path_, board));
  result.outcome = PackResult::Outcome::kPacked;
  bytesWritten_ += result.bytesAfter;
}

void PackBatch::Prepare(const PackRequest& request, const LiveFiles& look, PackResult& result) {
  const int16_t board = request.board;
  if (!look.header) return;
  const FileStat& headerStat = *look.header;
  const FileStat textStat = look.text.value_or(FileStat{});
  result.bytesBefore = headerStat.size + textStat.size;
  result.oldCount = RecordCountOf(headerStat.size, kHeaderSize);
  result.newCount = result.oldCount;
  result.bytesAfter = result.bytesBefore;

  if (request.verify && !HasDeletedMsgs(state_, board, path_)) {
    result.outcome = PackResult::Outcome::kNothingToDo;
    return;
  }
  if (ReportOversizedBoard(state_, board, path_, result.oldCount)) {
    result.outcome = PackResult::Outcome::kOversized;
    return;
  }
  if (auto why = WhyFilesKeepBoard(headerStat, look.text)) {
    Leave(result, *why);
    return;
  }
  if (result.oldCount == 0 && (headerStat.size == 0 || textStat.size == 0)) {
    RemoveEmptyBoard(result);
    return;
  }
  if (!checks_) checks_ = CheckWrites(state_, path_);
  if (auto why = checks_->WhyReadOnly(board, false)) {
    Leave(result, *why);
    return;
  }
  WriteNewFiles(request, result, FactsOf(headerStat), FactsOf(textStat));
}

void PackBatch::RemoveEmptyBoard(PackResult& result) {
  const int16_t board = result.board;
  for (const std::string& name : {HeaderBackupName(path_, board), TextBackupName(path_, board),
                                  UndoRecordName(path_, board), HeaderFileName(path_, board),
                                  TextFileName(path_, board)}) {
    // A file already gone is what was wanted; one that stays is no board removed.
    const int code = DeleteFile(state_, name);
    if (code != dos::kOk && code != dos::kFileNotFound) {
      Leave(result, "has no messages, but " + name + " cannot be removed: " + ErrorInWords(code) + "; left as it is");
      return;
    }
  }
  result.outcome = PackResult::Outcome::kRemovedEmpty;
  result.newCount = 0;
  result.bytesAfter = 0;
}

bool PackBatch::HasRoomFor(const LiveFiles& look) {
  if (pending_.empty()) return true;
  // The new files take at most what the live ones hold; the journal a bit per record and its names.
  uint64_t need = kJournalReserve + renumberingBytes_;
  for (const std::optional<FileStat>& file : {look.header, look.text}) {
    if (file) need += file->size + file->size / kHeaderSize / 8;
  }
  return FreeSpaceOf(state_, path_) >= need;
}

void PackBatch::WriteNewFiles(const PackRequest& request, PackResult& result, const FileFacts& formerHeader,
                              const FileFacts& formerText) {
  const int16_t board = result.board;
  RecordFile oldHeaders(state_, kHeaderSize);
  File oldTexts(state_);
  RecordFile newHeaders(state_, kHeaderSize);
  File newTexts(state_);
  if (oldHeaders.Open(HeaderFileName(path_, board), OpenMode::kRead) != dos::kOk ||
      oldTexts.Open(TextFileName(path_, board), OpenMode::kRead) != dos::kOk) {
    Leave(result, "its files could not be opened; left as it is");
    return;
  }
  // Registered before the new files exist, so that they go if anything fails from here.
  JournalEntry registered;
  registered.board = board;
  registered.formerHeader = formerHeader;
  registered.formerText = formerText;
  pending_.push_back({std::move(registered), results_.size() - 1, MarkedAmong(request.marked, result.oldCount)});
  const std::string newHeaderName = NewHeaderName(path_, board);
  const std::string newTextName = NewTextName(path_, board);
  EndRunOnFailure(state_, newHeaders.Open(newHeaderName, OpenMode::kCreateNew), {"open", newHeaderName});
  EndRunOnFailure(state_, newTexts.Open(newTextName, OpenMode::kCreateNew), {"open", newTextName});

  PackFiles files{board, path_, oldHeaders, oldTexts, newHeaders, newTexts};
  CopyTally tally = CopySurvivors(state_, files, static_cast<int16_t>(result.oldCount), request.phrases,
                                  {request.marked, request.markedWhy});
  if (sync_ == Sync::kEachFile) {
    newTexts.Sync();
    newHeaders.file().Sync();
  }
  result.newCount = tally.renumbering.newCount();
  result.bytesAfter = newHeaders.file().Length() + newTexts.Length();
  result.repaired = tally.repaired;
  result.abandoned = tally.abandoned;
  for (DroppedMessage& message : tally.dropped) {
    message.board = board;
    message.path = path_;
  }
  result.dropped = std::move(tally.dropped);
  newTexts.Close();
  newHeaders.Close();
  oldTexts.Close();
  oldHeaders.Close();
  JournalEntry& entry = pending_.back().entry;
  entry.newHeader = NewFileFacts(HeaderFileName(path_, board), newHeaderName);
  entry.newText = NewFileFacts(TextFileName(path_, board), newTextName);

  if (auto why = checks_->WhyReadOnly(board, tally.renumbering.ChangesNumbers())) {
    Discard(board);
    Leave(result, *why);
    return;
  }
  result.outcome = PackResult::Outcome::kPacked;
  bytesWritten_ += result.bytesAfter;
  renumberingBytes_ += static_cast<std::size_t>(result.oldCount) / 8 + 16;
  pending_.back().entry.renumbering = std::move(tally.renumbering);
}

std::vector<PackResult> PackBatch::Commit() {
  LocationMark mark(state_, location::kPackBoard);
  if (!pending_.empty()) CommitPending();
  for (std::size_t i = 0; i < results_.size(); ++i) RecordOutcome(results_[i], packedAs_[i]);
  std::vector<PackResult> results = std::move(results_);
  results_.clear();
  packedAs_.clear();
  pending_.clear();
  return results;
}

void PackBatch::WriteUndoRecordsOfPacks() {
  std::vector<PackUndo> packs;
  for (Pending& pending : pending_) {
    // A restore writes its own.
    if (!pending.entry.restoring.empty()) continue;
    pending.entry.undoRecord = true;
    packs.push_back({&pending.entry, pending.marked});
  }
  if (packs.empty()) return;
  WriteUndoRecords(state_, path_, checks_->users, packs, sync_ == Sync::kEachFile);
}

void PackBatch::CommitPending() {
  const std::string journalName = JournalName(path_);
  // Beside the new files, on stable storage with them.
  if (keepsUndo_) WriteUndoRecordsOfPacks();
  // The new files' bytes reach stable storage before the journal that names
  // them: one sync of the whole file system for a pass (their directory
  // entries with them), each file's own sync for one board, whose entries
  // then reach stable storage with the journal's. A journal found without
  // them, before any swap step, committed nothing (see FinishBatch).
  if (sync_ == Sync::kFileSystem) {
    EndRunOnFailure(state_, SyncFileSystemOf(state_, journalName), {"write", path_});
  }

  // The board system may have posted while the pack ran: the new files would lose that message.
  for (std::size_t i = 0; i < pending_.size();) {
    if (LiveFilesUnchanged(pending_[i].entry)) {
      ++i;
      continue;
    }
    PackResult& result = results_[pending_[i].result];
    Discard(result.board);
    Leave(result, kChangedMeanwhile);
  }
  if (pending_.empty()) return;

  PackJournal journal;
  std::vector<const JournalEntry*> entries;
  for (Pending& pending : pending_) journal.boards.push_back(std::move(pending.entry));
  for (const JournalEntry& entry : journal.boards) entries.push_back(&entry);
  if (const auto& users = checks_->users; users && OwesLastReadPass(*users, entries)) {
    if (const std::optional<FileStat> stat = StatIfPresent(state_, users->name)) {
      journal.userFile = users->name;
      journal.userFileIdentity = stat->identity;
      journal.userFileSize = stat->size;
    }
  }
  const JournalWithPassRecord committed(state_, path_, journal);
  journalWritten_ = true;

  const BatchFinish finish = FinishBatch(state_, path_, journal, NewFiles::kAsJournalled);
  if (finish.unrecognised) {
    // Someone moved or removed a board file between the last look and the swap: the journal stays
    // for the operator, and the next run reports it too.
    for (const Pending& pending : pending_) Leave(results_[pending.result], kNotRecognised);
    return;
  }
  for (int16_t board : finish.leftAsFound) {
    for (PackResult& result : results_) {
      if (result.board == board && result.packed()) {
        Leave(result, kChangedMeanwhile);
      }
    }
  }
}

FileFacts PackBatch::NewFileFacts(const std::string& live, const std::string& fresh) {
  // Whoever may pack the board can then also recover it.
  EndRunOnFailure(state_, CopyPermissions(state_, live, fresh), {"write", fresh});
  FileStat stat;
  EndRunOnFailure(state_, StatFile(state_, fresh, stat), {"find", fresh});
  return FactsOf(stat);
}

bool PackBatch::LiveFilesUnchanged(const JournalEntry& entry) {
  FileStat header;
  FileStat text;
  return StatFile(state_, HeaderFileName(path_, entry.board), header) == dos::kOk &&
         StatFile(state_, TextFileName(path_, entry.board), text) == dos::kOk &&
         FactsOf(header) == entry.formerHeader && FactsOf(text) == entry.formerText;
}

void PackBatch::RecordOutcome(const PackResult& result, BoardOutcome::Action packedAs) {
  if (result.outcome == PackResult::Outcome::kNoBoard) return;
  BoardOutcome outcome;
  outcome.board = result.board;
  outcome.path = path_;
  outcome.msgsBefore = result.oldCount;
  outcome.msgsAfter = result.newCount;
  outcome.bytesBefore = result.bytesBefore;
  outcome.bytesAfter = result.bytesAfter;
  outcome.repaired = result.repaired;
  outcome.abandoned = result.abandoned;
  outcome.action = ActionOf(result, packedAs);
  outcome.why = result.why;
  state_.outcomes.push_back(std::move(outcome));
  // Only a board swapped in lost its messages.
  if (result.packed()) state_.dropped.insert(state_.dropped.end(), result.dropped.begin(), result.dropped.end());
}

PackResult PackBoard(State& state, const PackRequest& request) {
  PackBatch batch(state, request.path, PackBatch::Sync::kEachFile);
  batch.Add(request);
  return batch.Commit().front();
}

void DeleteBackupsAfterPack(State& state, const PackResult& result, std::string_view path) {
  if (state.deleteBackups && result.abandoned == 0) DeleteBoardBackups(state, result.board, path);
}

}  // namespace tidemark
