// Rebuilding a board as it was before its last pack.
#include "msgbase/restore_board.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"
#include "msgbase/msg_header.h"
#include "msgbase/pack_copy.h"
#include "msgbase/undo_keeping.h"
#include "msgbase/undo_record.h"
#include "msgbase/user_file.h"

namespace tidemark {
namespace {

// Large enough that the former text file goes over in few writes.
constexpr std::size_t kCopyBytes = 128 * 1024;

// Cuts off path by its length without comparing, so fullName must have been built from that same
// path.
std::string NameIn(std::string_view fullName, std::string_view path) { return std::string(fullName.substr(path.size())); }

// The four files of a board, as one look found them.
struct BoardStats {
  // Filled by LookAtFiles. The sizes and facts used later for the journal entry and the undo
  // record come from this one look.
  FileStat header, text, headerBackup, textBackup;
};

// Former means the backups, the board before its last pack; live means the board's present files.
// OpenSources opens all four for reading only.
struct Sources {
  RecordFile formerHeaders;
  File formerTexts;
  RecordFile liveHeaders;
  File liveTexts;
  explicit Sources(State& state)
      : formerHeaders(state, kHeaderSize), formerTexts(state), liveHeaders(state, kHeaderSize), liveTexts(state) {}
};

// A header's text, or nothing when it points outside the text file.
std::optional<std::string> TextOf(File& texts, const MsgHeader& header) {
  const int64_t start = header.textStart();
  const int64_t length = header.textLength();
  // Start counts from 1, so a text may end exactly at Length() + 1. In a file of 100 bytes, start
  // 91 with length 10 gives 101 and fits; start 92 gives 102 and does not. The sum is made in 64
  // bits, where two 32-bit values cannot overflow.
  if (start < 1 || length < 0 || start + length > static_cast<int64_t>(texts.Length()) + 1) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  text.resize(texts.ReadAt(static_cast<uint64_t>(start - 1), text.data(), text.size()));
  return text;
}

// Puts the former messages back under their former numbers and adds the ones that came since
// behind them. Two bit sets of the undo record tie the files together: kept tells which former
// records survived the swap, placed tells which live records of that time came from a former one.
// The n-th record in kept is the n-th in placed.
class Restore {
 public:
  Restore(State& state, std::string_view path, int16_t board) : state_(state), path_(path), board_(board), files_(state) {}

  // Why the board cannot be put back, or nothing once its new files are written.
  std::optional<std::string> Write(PackResult& result, JournalEntry& entry) {
    // The order matters: each step uses what earlier ones stored, first record_, then stats_,
    // users_ and liveCount_. A refusal returns before WriteNewFiles has created anything.
    if (auto why = ReadRecord()) return why;
    if (auto why = LookAtFiles()) return why;
    if (auto why = LookAtUsers()) return why;
    if (auto why = OpenSources()) return why;
    if (auto why = CheckSurvivors()) return why;
    WriteNewFiles();
    const PointerRestore pointers(record_, liveCount_);
    // Must follow WriteNewFiles, since it looks up the facts of the finished new files.
    WriteOwnUndoRecord(pointers);

    // These facts were taken before the files were opened, so a change made to the board while the
    // restore ran shows up as a difference from them.
    entry.formerHeader = FactsOf(stats_.header);
    entry.formerText = FactsOf(stats_.text);
    entry.restoring = EncodeRestoreStep(pointers);
    entry.undoRecord = true;
    result.oldCount = liveCount_;
    result.newCount = pointers.restoredCount();
    result.bytesBefore = stats_.header.size + stats_.text.size;
    result.bytesAfter = newHeaderSize_ + newTextSize_;
    result.dropped = std::move(listed_);
    return std::nullopt;
  }

 private:
  std::optional<std::string> ReadRecord() {
    const UndoRecordFile found = ReadUndoRecord(state_, path_, board_);
    const std::string name = NameIn(UndoRecordName(path_, board_), path_);
    if (!found.present) return "no undo record " + name + " (a pack keeps one only in a run without -B)";
    // A record that names another board is refused like an unreadable one, for instance a file
    // copied to this board's name.
    if (!found.record || found.record->board != board_) return "its undo record " + name + " is damaged";
    record_ = *found.record;
    return std::nullopt;
  }

  std::optional<std::string> LookAtFiles() {
    const std::pair<std::string, FileStat*> files[] = {{HeaderFileName(path_, board_), &stats_.header},
                                                       {TextFileName(path_, board_), &stats_.text},
                                                       {HeaderBackupName(path_, board_), &stats_.headerBackup},
                                                       {TextBackupName(path_, board_), &stats_.textBackup}};
    for (const auto& [name, stat] : files) {
      const std::optional<FileStat> found = StatIfPresent(state_, name, Ask::kCaseTwins);
      if (!found) return NameIn(name, path_) + " is missing";
      if (found->symlink || found->caseTwins) return NameIn(name, path_) + " is a link or has a case twin";
      *stat = *found;
    }
    // The files the pack read became the backups, so their size, time and identity must still be
    // those it noted. If they differ, the bits in kept and placed do not describe these backups.
    if (FactsOf(stats_.headerBackup) != record_.formerHeader || FactsOf(stats_.textBackup) != record_.formerText) {
      return "its undo record is of an older pack than its backups";
    }
    const std::pair<const FileStat*, const FileFacts*> live[] = {{&stats_.header, &record_.liveHeader},
                                                                 {&stats_.text, &record_.liveText}};
    for (const auto& [now, then] : live) {
      // The live files may have grown by new messages, but must not have shrunk: the records up to
      // placed.oldCount() are read by number later. Changes that keep the size are left to
      // CheckSurvivors.
      if (now->size < then->size) {
        const std::string name = now == &stats_.header ? HeaderFileName(path_, board_) : TextFileName(path_, board_);
        return NameIn(name, path_) + " is shorter than its last pack left it (" + Decimal(static_cast<int64_t>(now->size)) +
               " bytes, then " + Decimal(static_cast<int64_t>(then->size)) + ")";
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> LookAtUsers() {
    // Looked up even when the undo record holds no users, because WriteOwnUndoRecord passes users_
    // on.
    users_ = FindUserFile(state_, path_);
    if (record_.users == 0) return std::nullopt;
    const std::size_t recordLength = record_.userRecordLength;
    if (!users_ || users_->layout.recordLength != recordLength) {
      return "the user file its last pack renumbered is not there any more";
    }
    const FileSizeResult size = FindFileSize(state_, users_->name);
    // The division counts whole records only. With records of 200 bytes, a file of 1999 bytes
    // holds 9 users and is refused if 10 were noted; users added since do no harm.
    if (!size || size.size / recordLength < record_.users) {
      return NameIn(users_->name, path_) + " holds fewer users than at its last pack";
    }
    return std::nullopt;
  }

  std::optional<std::string> OpenSources() {
    files_.formerHeaders.OpenOrEndRun(HeaderBackupName(path_, board_), OpenMode::kRead);
    files_.formerTexts.OpenOrEndRun(TextBackupName(path_, board_), OpenMode::kRead);
    files_.liveHeaders.OpenOrEndRun(HeaderFileName(path_, board_), OpenMode::kRead);
    files_.liveTexts.OpenOrEndRun(TextFileName(path_, board_), OpenMode::kRead);
    const int64_t live = files_.liveHeaders.RecordCount();
    // All former records return, plus those added since the swap. With 10 former records, 7 live
    // ones at the swap and 9 now, the board would hold 10 + 9 - 7 = 12.
    const int64_t restored = record_.kept.oldCount() + live - record_.placed.oldCount();
    if (restored > kMaxPackRecords) return "it would hold " + Decimal(restored) + " msgs, more than " + Decimal(kMaxPackRecords);
    liveCount_ = static_cast<int16_t>(live);
    return std::nullopt;
  }

  // Walks the former records with the live record each surviving one became.
  template <typename Visit>
  void ForEachFormer(Visit visit) {
    // The number of the live record last stepped to. For a former record that did not survive,
    // visit gets a null header and the number of the survivor before it, or 0.
    int16_t live = 0;
    MsgHeader former;
    MsgHeader now;
    for (int16_t r = 1; r <= record_.kept.oldCount(); ++r) {
      files_.formerHeaders.Read(r, former.bytes.data());
      const bool kept = record_.kept.Kept(r);
      if (kept) {
        // Steps at least once, then past live records that came from no former one. If live record
        // 2 of 4 is such a one, the first survivor is paired with 1 and the second with 3. The
        // bound keeps records added since out of the pairing.
        do ++live;
        while (live < record_.placed.oldCount() && !record_.placed.Kept(live));
        files_.liveHeaders.Read(live, now.bytes.data());
      }
      visit(r, former, kept ? &now : nullptr, live);
    }
  }

  // A surviving message's text must be the one it had: the board system
  // rewriting it in place would make the restore lose the new text.
  std::optional<std::string> CheckSurvivors() {
    // With both files exactly as the swap left them no text can have changed, and the comparison,
    // which reads every survivor twice, is skipped.
    const bool untouched = FactsOf(stats_.header) == record_.liveHeader && FactsOf(stats_.text) == record_.liveText;
    std::optional<std::string> why;
    if (!untouched) {
      ForEachFormer([&](int16_t, const MsgHeader& former, const MsgHeader* now, int16_t live) {
        // After the first difference the walk goes on without reading texts, so the message named
        // is the first one changed.
        if (why || !now) return;
        // A live header that now points outside its file yields nothing, which differs from the
        // former text and so counts as changed.
        const std::optional<std::string> before = TextOf(files_.formerTexts, former);
        // A damaged former position is put back as it was; there is nothing to compare.
        if (before && TextOf(files_.liveTexts, *now) != before) {
          why = "the text of msg #" + Decimal(live) + " was changed since its last pack";
        }
      });
    }
    MsgHeader added;
    // Records past the swap's count were added since. WriteNewFiles takes their texts without
    // asking again, so this check has to cover all of them.
    for (int16_t r = static_cast<int16_t>(record_.placed.oldCount() + 1); r <= liveCount_ && !why; ++r) {
      files_.liveHeaders.Read(r, added.bytes.data());
      if (!TextOf(files_.liveTexts, added)) why = "msg #" + Decimal(r) + ", added since its last pack, points outside its text file";
    }
    return why;
  }

  // The new text file is the whole former one with the added texts behind it; the new header file
  // has the former records in their old order, then the added ones.
  void WriteNewFiles() {
    RecordFile headers(state_, kHeaderSize);
    File texts(state_);
    const std::string headerName = NewHeaderName(path_, board_);
    const std::string textName = NewTextName(path_, board_);
    // A new file that is already there ends the run here and is not written over.
    EndRunOnFailure(state_, headers.Open(headerName, OpenMode::kCreateNew), {"open", headerName});
    EndRunOnFailure(state_, texts.Open(textName, OpenMode::kCreateNew), {"open", textName});
    // The former texts as they were, so every former position holds again.
    for (uint64_t at = 0; at < files_.formerTexts.Length();) {
      const std::string_view piece = files_.formerTexts.View(at, kCopyBytes);
      // An empty piece would leave at where it is and the loop would never end.
      if (piece.empty()) break;
      texts.Append(piece.data(), piece.size());
      at += piece.size();
    }
    // Stays equal to r all through the walk, as every former record is written, and then numbers
    // the added ones: after 10 former records the first added one becomes 11.
    int16_t written = 0;
    ForEachFormer([&](int16_t r, const MsgHeader& former, const MsgHeader* now, int16_t) {
      MsgHeader header = former;
      if (now) {
        // As the board system left it, pointing at its former text.
        header = *now;
        // Only the position comes from the former header, because the former texts were copied
        // byte for byte and the live position belongs to another file. Everything else the live
        // header holds is kept.
        header.setTextStart(former.textStart());
        header.setTextLength(former.textLength());
      } else if (record_.marked.Kept(r)) {
        // Here marked serves as a set and Kept as the test for membership. A record in it returns
        // without its deleted flag; a flagged record outside it returns still flagged, and the
        // list says so.
        header.ClearFlag(FlagDeleted);
      }
      headers.Write(++written, header.bytes.data());
      if (!now) List(header, written, header.HasFlag(FlagDeleted) ? drop_reason::kPutBackDeleted : drop_reason::kPutBack);
    });
    // Live records the undone swap did not bring over (a restore undone) go again.
    for (int16_t live = 1; live <= record_.placed.oldCount(); ++live) {
      if (record_.placed.Kept(live)) continue;
      MsgHeader out;
      files_.liveHeaders.Read(live, out.bytes.data());
      List(out, live, drop_reason::kTakenOut);
    }
    MsgHeader added;
    for (int16_t r = static_cast<int16_t>(record_.placed.oldCount() + 1); r <= liveCount_; ++r) {
      files_.liveHeaders.Read(r, added.bytes.data());
      // Dereferenced without a test, which rests on CheckSurvivors having read this same text.
      const std::string text = *TextOf(files_.liveTexts, added);
      // Read before the append: behind 5000 bytes of former texts the first added one starts at
      // 5001.
      added.setTextStart(static_cast<int32_t>(texts.Length() + 1));
      texts.Append(text.data(), text.size());
      headers.Write(++written, added.bytes.data());
    }
    // Both files reach stable storage here, before the batch's journal may be written.
    texts.Sync();
    headers.file().Sync();
    newHeaderSize_ = headers.file().Length();
    newTextSize_ = texts.Length();
    texts.Close();
    headers.Close();
  }

  // A message for the run's list, while it keeps one.
  void List(const MsgHeader& header, int number, std::string_view why) {
    if (!state_.options.list) return;
    DroppedMessage message = Dropped(header, number, why);
    message.board = board_;
    message.path = path_;
    listed_.push_back(std::move(message));
  }

  // What undoes this restore: the live files become the backups.
  void WriteOwnUndoRecord(const PointerRestore& pointers) {
    // The roles change places: the present live files are the former ones of this record, and the
    // files just written are its live ones.
    UndoRecord own;
    own.board = board_;
    own.formerHeader = FactsOf(stats_.header);
    own.formerText = FactsOf(stats_.text);
    own.liveHeader = FactsOf(StatIfPresent(state_, NewHeaderName(path_, board_)).value_or(FileStat{}));
    own.liveText = FactsOf(StatIfPresent(state_, NewTextName(path_, board_)).value_or(FileStat{}));
    const int16_t liveAtSwap = record_.placed.oldCount();
    // Which present records go on into the restored board: those that came from a former record
    // and those added since. The rest are the ones listed as taken out.
    own.kept = Renumbering(liveCount_);
    for (int16_t r = 1; r <= liveCount_; ++r) {
      if (r > liveAtSwap || record_.placed.Kept(r)) own.kept.Keep(r);
    }
    // The same messages seen from the restored side. If 1 and 3 of 3 former records survived and
    // one was added, kept holds all 3 live records and placed holds 1, 3 and 4 of 4. Both must
    // hold equally many, since ForEachFormer pairs them by order.
    own.placed = Renumbering(pointers.restoredCount());
    for (int16_t r = 1; r <= pointers.restoredCount(); ++r) {
      if (r > record_.kept.oldCount() || record_.kept.Kept(r)) own.placed.Keep(r);
    }
    WriteRestoreUndoRecord(state_, path_, users_, std::move(own), pointers);
  }

  State& state_;
  std::string path_;
  int16_t board_;
  UndoRecord record_;
  BoardStats stats_;
  std::optional<UserFile> users_;
  Sources files_;
  // Set by OpenSources and 0 until then; the steps after it use this count and do not ask the file
  // again.
  int16_t liveCount_ = 0;
  uint64_t newHeaderSize_ = 0;
  uint64_t newTextSize_ = 0;
  // Filled by List only while the run keeps a list, and moved into the result at the end of Write.
  std::vector<DroppedMessage> listed_;
};

}  // namespace

void AddRestore(State& state, PackBatch& batch, std::string_view path, int16_t board) {
  // The Restore is built inside the callback, so no file of the board is looked at before the
  // batch calls it. A returned reason means the board was refused and none of its new files were
  // made.
  batch.AddWritten(board, BoardOutcome::Action::kRestored, [&](PackResult& result, JournalEntry& entry) {
    Restore restore(state, path, board);
    std::optional<std::string> why = restore.Write(result, entry);
    if (why) why = "not restored: " + *why;
    return why;
  });
}

}  // namespace tidemark
