// Looking up a board's header file, and the message counts progress lines show.
#include "commands/locate_board.h"

#include <cstdio>

#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "msgbase/board_files.h"
#include "msgbase/file_search.h"
#include "msgbase/board_report.h"
#include "msgbase/msg_header.h"
#include "msgbase/pack_board.h"

namespace tidemark {

void MarkBoardHandled(State& state, int16_t board) {
  if (board >= 0 && board <= kHighestBoardNumber) state.boardHandled[board] = 1;
}

bool ReportReadOnlyBoard(State& state, int16_t board, std::string_view path) {
  const std::optional<std::string> why = CheckWrites(state, path).WhyReadOnly(board, true);
  if (why) ReportBoardEvent(state, board, path, ": " + *why);
  return why.has_value();
}

BoardLookup LocateBoard(State& state, int16_t board, std::string_view path,
                        bool namePathWhenMissing, uint32_t& size) {
  const std::optional<uint64_t> found = FindFileSize(state, HeaderFileName(path, board));
  if (!found) {
    ShowMsg(state, "No Msgs in Board #" + (namePathWhenMissing ? BoardAndPath(board, path) : Decimal(board)));
    return BoardLookup::kNotFound;
  }
  size = static_cast<uint32_t>(*found);
  if (size > 0) return BoardLookup::kPresent;
  ShowMsg(state, "No msgs in Board #" + BoardAndPath(board, path));
  MarkBoardHandled(state, board);
  // An empty board may have no text file at all.
  (void)DeleteFile(state, HeaderFileName(path, board));
  (void)DeleteFile(state, TextFileName(path, board));
  return BoardLookup::kRemoved;
}

std::string FormatMsgCount(uint32_t size) {
  if (size % kHeaderSize == 0) return Decimal(size / kHeaderSize);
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
