// Looking up a board's header file, and the message counts progress lines show.
#include "commands/locate_board.h"

#include <cstdio>

#include "core/error_words.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"
#include "msgbase/board_report.h"
#include "msgbase/msg_header.h"
#include "msgbase/board_checks.h"

namespace tidemark {

void MarkBoardHandled(State& state, int16_t board) {
  if (board >= 0 && board <= kHighestBoardNumber) state.boardHandled[board] = 1;
}

void ReportBoardFileFailure(State& state, int16_t board, std::string_view path, std::string_view operation,
                            std::string_view file, int code) {
  ReportBoardEvent(state, board, path,
                   ": cannot " + std::string(operation) + " " + std::string(file) + ": " +
                       ErrorInWords(code, state.host.files.LastError()) + "; left as it is");
}

bool ReportUnpackableBoard(State& state, int16_t board, std::string_view path) {
  const std::string headerName = HeaderFileName(path, board);
  FileStat header;
  if (int code = StatFile(state, headerName, header, Ask::kCaseTwins)) {
    ReportBoardFileFailure(state, board, path, "find", headerName, code);
    return true;
  }
  FileStat textStat;
  std::optional<FileStat> text;
  if (StatFile(state, TextFileName(path, board), textStat, Ask::kCaseTwins) == dos::kOk) text = textStat;
  std::optional<std::string> why = WhyFilesKeepBoard(header, text);
  if (!why) why = CheckWrites(state, path).WhyReadOnly(board, true);
  if (why) ReportBoardEvent(state, board, path, ": " + *why);
  return why.has_value();
}

namespace {

// Removes the files of a board without header records; false, with the
// board's line, when the directory or a file refuses it.
bool RemoveEmptyBoard(State& state, int16_t board, std::string_view path) {
  const std::string header = HeaderFileName(path, board);
  if (int code = CheckWritableDirectory(state, header)) {
    ReportBoardFileFailure(state, board, path, "write", path.empty() ? "the current directory" : path, code);
    return false;
  }
  for (const std::string& name : {header, TextFileName(path, board)}) {
    const int code = DeleteFile(state, name);
    // An empty board may have no text file at all.
    if (code == dos::kOk || code == dos::kFileNotFound) continue;
    ReportBoardFileFailure(state, board, path, "delete", name, code);
    return false;
  }
  return true;
}

}  // namespace

BoardLookup LocateBoard(State& state, int16_t board, std::string_view path,
                        bool namePathWhenMissing, uint64_t& size) {
  const std::string header = HeaderFileName(path, board);
  const FileSizeResult found = FindFileSize(state, header);
  if (found.outcome == SearchOutcome::kFailed) {
    ReportBoardEvent(state, board, path,
                     ": cannot find " + header + ": " + ErrorInWords(found.code, found.hostError) + "; left as it is");
    return BoardLookup::kLeft;
  }
  if (!found) {
    ShowMsg(state, "No Msgs in Board #" + (namePathWhenMissing ? BoardAndPath(board, path) : Decimal(board)));
    return BoardLookup::kNotFound;
  }
  size = found.size;
  if (size > 0) return BoardLookup::kPresent;
  ShowMsg(state, "No msgs in Board #" + BoardAndPath(board, path));
  MarkBoardHandled(state, board);
  return RemoveEmptyBoard(state, board, path) ? BoardLookup::kRemoved : BoardLookup::kLeft;
}

std::string FormatMsgCount(uint64_t size) {
  if (size % kHeaderSize == 0) return Decimal(static_cast<int64_t>(size / kHeaderSize));
  // %.16g keeps 16 significant digits, rounds the last and drops trailing
  // zeros; for the sizes a count can have it never switches to an exponent.
  // Counts below 0.1 (files under 18 bytes) stay in the same fixed-point
  // form: ".05649717514124294" for 10 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%.16g", static_cast<double>(size) / kHeaderSize);
  std::string count = text;
  if (count.starts_with("0.")) count.erase(0, 1);
  return count;
}

}  // namespace tidemark
