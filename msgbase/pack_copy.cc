// Copying a board's surviving messages into new files, repairing damaged text positions.
#include "msgbase/pack_copy.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/numbers.h"
#include "core/output.h"
#include "dos/dos_names.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"
#include "msgbase/text_position.h"

namespace tidemark {
namespace {

// The phrases of the Contents command, upper-cased once per pack.
class PhraseFilter {
 public:
  // Trailing blanks go, so a phrase padded to its full width still matches in the middle of a
  // line. A phrase of nothing but blanks becomes an empty one.
  explicit PhraseFilter(std::span<const Phrase> phrases) {
    for (const Phrase& phrase : phrases) {
      phrases_.push_back(FoldCase(TrimTrailingBlanks(std::string_view(phrase.data(), phrase.size()))));
    }
  }

  // Both sides are folded, so case does not count. Subject and text are searched one after the
  // other, and a phrase running from one into the other does not match. The folded copies live in
  // members that are overwritten by the next call, which is why this is not const.
  bool Matches(std::string_view subject, std::string_view text) {
    FoldCaseInto(TrimTrailingBlanks(subject), subject_);
    FoldCaseInto(text, text_);
    for (const std::string& phrase : phrases_) {
      if (Occurs(phrase, subject_) || Occurs(phrase, text_)) return true;
    }
    return false;
  }

 private:
  // An empty phrase occurs in every text that is not empty.
  static bool Occurs(const std::string& phrase, const std::string& in) {
    // find gives 0 for an empty phrase even in an empty string; without the first test an empty
    // phrase would drop messages that have neither subject nor text.
    return !in.empty() && in.find(phrase) != std::string::npos;
  }

  std::vector<std::string> phrases_;
  std::string subject_;
  std::string text_;
};

// The operator is told what was lost and where its text is kept.
void ReportDropped(State& state, const PackFiles& files, const MsgHeader& header, int record) {
  Problem dropped;
  dropped.board = files.board;
  dropped.directory = files.path;
  dropped.reason = "its text lies outside the text file (damaged beyond recall)";
  // The number is the old one, by which the message can be found in the header backup.
  dropped.line = BoardLabel(files.board, files.path) + ": message #" + Decimal(record) + " from " +
                 std::string(TrimTrailingBlanks(header.fromName())) + ", subject \"" +
                 std::string(TrimTrailingBlanks(header.subject())) + "\", dropped: " + dropped.reason +
                 "; it stays in " + HeaderBackupName(files.path, files.board) + " and " +
                 TextBackupName(files.path, files.board) + ", kept even under -B";
  RecordProblem(state, std::move(dropped));
}

// Places a grunged message between its neighbours' texts; false when it still
// points outside the text file and is abandoned.
bool RecoverGrunged(State& state, PackFiles& files, MsgHeader& current, int record,
                    const TextSpan& previous, int64_t textFileLength) {
  ShowMsg(state, " ");
  ShowMsg(state, "Grunged Msg: #" + Decimal(record) + " starts @ " + Decimal(current.textStart()));
  ShowMsg(state, "Length of " + Decimal(current.textLength()) + " (File length=" +
                     Decimal(textFileLength) + ")");

  std::optional<int32_t> nextStart;
  // Record r ends at byte r * kHeaderSize, so the next header is read only when the file holds all
  // of it. For the last record nextStart stays empty and PlaceGrunged has to do without a
  // following neighbour.
  if (static_cast<uint64_t>(record + 1) * kHeaderSize <= files.oldHeaders.file().Length()) {
    MsgHeader next;
    files.oldHeaders.Read(record + 1, next.bytes.data());
    nextStart = next.textStart();
  }
  // On success current holds the repaired position, which the lines below print and CopySurvivors
  // then copies from.
  if (!PlaceGrunged(current, previous, nextStart, textFileLength)) {
    const std::string report = "Msg #" + Decimal(record) + " grunged beyond recall...abandoning";
    ShowMsg(state, report);
    ShowMsg(state, "...;");
    // Log readers match the text as it was; which board it was follows it.
    LogMsg(state, report + " on board #" + Decimal(files.board) + " [" + std::string(files.path) + "]");
    ReportDropped(state, files, current, record);
    return false;
  }
  ShowMsg(state, "Saved Msg: #" + Decimal(record) + " now starts @ " + Decimal(current.textStart()));
  ShowMsg(state, "Length of " + Decimal(current.textLength()));
  ShowMsg(state, "...;");
  return true;
}


// Called for records that carry the deleted flag. The binary search needs marked.records in
// ascending order; a flagged record that is not among them was deleted earlier, by a user.
std::string_view WhyFlagged(const MarkedRecords& marked, int record) {
  return std::binary_search(marked.records.begin(), marked.records.end(), record) ? marked.why
                                                                                  : drop_reason::kDeletedByUser;
}

}  // namespace

DroppedMessage Dropped(const MsgHeader& header, int record, std::string_view why) {
  DroppedMessage message;
  message.number = record;
  message.date = header.date();
  message.from = TrimTrailingBlanks(header.fromName());
  message.to = TrimTrailingBlanks(header.toName());
  message.subject = TrimTrailingBlanks(header.subject());
  message.why = why;
  return message;
}

// One pass in ascending order, which both Renumbering::Keep and the repair by neighbours depend
// on. A message must pass three tests: no deleted flag, a position inside the text file (repaired
// if need be), and no phrase found. A repaired message can still fall to a phrase, and it stays
// counted as repaired.
CopyTally CopySurvivors(State& state, PackFiles& files, int16_t oldCount, std::span<const Phrase> phrases,
                        const MarkedRecords& marked) {
  const auto textFileLength = static_cast<int64_t>(files.oldTexts.Length());
  std::optional<PhraseFilter> filter;
  if (!phrases.empty()) filter.emplace(phrases);

  CopyTally tally{Renumbering(oldCount), 0, 0, {}};
  MsgHeader current;
  TextSpan previous;
  int16_t kept = 0;
  for (int record = 1; record <= oldCount; ++record) {
    files.oldHeaders.Read(record, current.bytes.data());

    bool survives = !current.HasFlag(FlagDeleted);
    // For a message without the flag this reason is provisional: it is used only if RecoverGrunged
    // gives up, and a phrase match replaces it.
    std::string_view why = survives ? drop_reason::kDamaged : WhyFlagged(marked, record);
    if (survives && !PointsInside(current, textFileLength)) {
      survives = RecoverGrunged(state, files, current, record, previous, textFileLength);
      ++(survives ? tally.repaired : tally.abandoned);
    }
    // Taken after a repair but before setTextStart below, because the next repair needs the span
    // in the old text file, not in the new one. Records that are dropped become the previous one
    // as well.
    const TextSpan asFound{current.textStart(), current.textLength()};
    if (survives) {
      // The text is taken in place from the read-ahead window: one copy per byte, as a plain copy makes.
      std::string_view text = files.oldTexts.View(static_cast<uint64_t>(current.textStart() - 1),
                                                  static_cast<std::size_t>(current.textLength()));
      if (filter && filter->Matches(current.subject(), text)) {
        survives = false;
        why = drop_reason::kPhrase;
      }
      if (survives) {
        // Positions count from 1, and the length must be read before the append. In an empty file
        // the first text starts at 1; if it has 300 bytes, the second starts at 301.
        auto position = static_cast<int32_t>(files.newTexts.Length() + 1);
        files.newTexts.Append(text.data(), text.size());
        current.setTextStart(position);
        ++kept;
        // Headers go in without gaps: if record 2 of 3 is dropped, old record 3 is written as
        // number 2, the same number Renumbering::Map gives for 3.
        files.newHeaders.Write(kept, current.bytes.data());
        tally.renumbering.Keep(static_cast<int16_t>(record));
      }
    }
    if (!survives && state.options.list) tally.dropped.push_back(Dropped(current, record, why));
    previous = asFound;
  }
  return tally;
}

}  // namespace tidemark
