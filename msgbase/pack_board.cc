/*
 * Packs a single board through a batch of one request, and answers what decides whether a board is
 * packed at all: a deleted message in its headers, too many records, or a directory or user file
 * that refuses writing. The oversize check reports its finding itself, while the read-only check
 * hands its words back to the caller.
 */
#include "msgbase/pack_board.h"

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "msgbase/board_files.h"
#include "msgbase/board_report.h"
#include "msgbase/msg_header.h"
#include "msgbase/pack_batch.h"
#include "msgbase/pack_journal.h"
#include "msgbase/user_file.h"

namespace tidemark {
namespace {

std::string ReasonInWords(int code) {
  switch (code) {
    case dos::kPathFileAccess: return "access refused (75)";
    case dos::kPathNotFound: return "path not found (76)";
    case dos::kFileNotFound: return "file not found (53)";
    default: return "error " + Decimal(code);
  }
}

}  // namespace

// Commit gives a result for each board added, even one without a header file, so front() has an
// element here.
PackResult PackBoard(State& state, const PackRequest& request) {
  PackBatch batch(state, request.path, PackBatch::Sync::kEachFile);
  batch.Add(request);
  return batch.Commit().front();
}

// A header file that cannot be opened counts as holding no deleted message. The scan stops at the
// first flagged record.
bool HasDeletedMsgs(State& state, int16_t board, std::string_view path) {
  LocationMark mark(state, location::kHasDeletedMsgs);
  RecordFile headers(state, kHeaderSize);
  if (headers.Open(HeaderFileName(path, board), OpenMode::kRead) != dos::kOk) return false;
  bool found = false;
  if (headers.file().Length() >= kHeaderSize) {
    MsgHeader header;
    const int64_t count = headers.RecordCount();
    // Records are numbered from 1, so the last one is count itself.
    for (int64_t r = 1; r <= count && !found; ++r) {
      headers.Read(r, header.bytes.data());
      found = header.HasFlag(FlagDeleted);
    }
  }
  headers.Close();
  return found;
}

bool ReportOversizedBoard(State& state, int16_t board, std::string_view path, int64_t recordCount) {
  // A board of exactly kMaxPackRecords is still accepted.
  if (recordCount <= kMaxPackRecords) return false;
  ReportBoardEvent(state, board, path,
                   " holds " + Decimal(recordCount) + " msgs, more than " + Decimal(kMaxPackRecords) + ": not packed");
  return true;
}

std::optional<std::string> WhyBoardIsReadOnly(State& state, int16_t board, std::string_view path,
                                              bool numberingChanges) {
  if (int code = CheckWritableDirectory(state, JournalName(path))) {
    return "cannot write " + std::string(path.empty() ? "the current directory" : path) + ": " + ReasonInWords(code) +
           "; left as it is";
  }
  // The user file matters only when messages get new numbers; otherwise a writable directory is
  // enough.
  if (!numberingChanges) return std::nullopt;
  const std::optional<UserFile> users = FindUserFile(state, path);
  // With boardsCovered at 200, board 199 goes on to the read-only test and board 200 does not.
  if (!users || board < 0 || board >= users->layout.boardsCovered) return std::nullopt;
  FileStat stat;
  if (StatFile(state, users->name, stat) == dos::kOk && stat.readOnly) {
    return "cannot write " + users->name + ": " + ReasonInWords(dos::kPathFileAccess) + "; left as it is";
  }
  return std::nullopt;
}

}  // namespace tidemark
