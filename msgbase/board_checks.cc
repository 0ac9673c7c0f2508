/*
 * Judges whether a board may be changed, from its header records, its files' facts and the write
 * access to its directory and user file. The refusals come back as text, with no value meaning no
 * objection; an oversized board is instead reported on the spot and answered with true.
 * CheckWrites looks at the directory and user file once, and WhyReadOnly then answers from that
 * stored result for one board after another.
 */
#include "msgbase/board_checks.h"

#include "core/error_trap.h"
#include "core/error_words.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "msgbase/board_files.h"
#include "msgbase/board_report.h"
#include "msgbase/msg_header.h"
#include "msgbase/pack_journal.h"
#include "msgbase/user_file.h"

namespace tidemark {

bool HasDeletedMsgs(State& state, int16_t board, std::string_view path) {
  LocationMark mark(state, location::kHasDeletedMsgs);
  RecordFile headers(state, kHeaderSize);
  // A header file that cannot be opened counts as having no deleted messages, so false does not
  // prove that the board was read.
  if (headers.Open(HeaderFileName(path, board), OpenMode::kRead) != dos::kOk) return false;
  bool found = false;
  if (headers.file().Length() >= kHeaderSize) {
    MsgHeader header;
    const int64_t count = headers.RecordCount();
    // Records are numbered from 1, so the last one is count itself. The first deleted record ends
    // the loop.
    for (int64_t r = 1; r <= count && !found; ++r) {
      headers.Read(r, header.bytes.data());
      found = header.HasFlag(FlagDeleted);
    }
  }
  headers.Close();
  return found;
}

bool ReportOversizedBoard(State& state, int16_t board, std::string_view path, int64_t recordCount) {
  // The limit itself is still accepted: a board of exactly kMaxPackRecords is not reported.
  if (recordCount <= kMaxPackRecords) return false;
  ReportBoardEvent(state, board, path,
                   " holds " + Decimal(recordCount) + " msgs, more than " + Decimal(kMaxPackRecords) + ": not packed");
  return true;
}

std::optional<std::string> WhyFilesKeepBoard(const FileStat& header, const std::optional<FileStat>& text) {
  // A link or a case twin would be replaced by a plain file, or written through to the wrong one.
  if (header.symlink || (text && text->symlink)) return "a board file is a symbolic link; left as it is";
  if (header.caseTwins || (text && text->caseTwins)) {
    return "two files answer to one board file name (their names differ only in case); left as it is";
  }
  // Headers without their texts are not an empty board: removing them would lose the messages for good.
  if (RecordCountOf(header.size, kHeaderSize) > 0 && (!text || text->size == 0)) {
    // A header file without records passes this test even when there is no text file, since no
    // message could lose its text.
    return "has messages but its text file is missing or empty; left as it is";
  }
  return std::nullopt;
}

WriteChecks CheckWrites(State& state, std::string_view path) {
  WriteChecks checks;
  // Any nonzero code is an error, kept in words for WhyReadOnly. An empty path stands for the
  // current directory, which the message names because there is no path to show.
  if (int code = CheckWritableDirectory(state, JournalName(path))) {
    checks.directoryProblem = "cannot write " + std::string(path.empty() ? "the current directory" : path) + ": " +
                              ErrorInWords(code) + "; left as it is";
  }
  checks.users = FindUserFile(state, path);
  if (checks.users) {
    FileStat stat;
    // If the facts of the user file cannot be had, usersReadOnly stays false and raises no
    // objection.
    checks.usersReadOnly = StatFile(state, checks.users->name, stat, Ask::kReadOnly) == dos::kOk && stat.readOnly;
  }
  return checks;
}

std::optional<std::string> WriteChecks::WhyReadOnly(int16_t board, bool numberingChanges) const {
  if (directoryProblem) return directoryProblem;
  // The user file matters only when the numbering changes and its table covers the board: with
  // boardsCovered at 200, board 199 can be refused and board 200 cannot. usersReadOnly must be
  // tested before users is dereferenced, as CheckWrites sets it only when a user file was found.
  if (!numberingChanges || !usersReadOnly || board < 0 || board >= users->layout.boardsCovered) return std::nullopt;
  return "cannot write " + users->name + ": " + ErrorInWords(dos::kPathFileAccess) + "; left as it is";
}

}  // namespace tidemark
