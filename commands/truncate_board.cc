// Truncate: trims a board to its newest messages.
#include "commands/truncate_board.h"

#include <cmath>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "commands/command_board.h"
#include "commands/locate_board.h"
#include "commands/rewrite_headers.h"
#include "msgbase/board_files.h"
#include "msgbase/pack_batch.h"
#include "msgbase/msg_header.h"

namespace tidemark {

// A count below 1 must stop here, since TrimBoardTo takes 0 as an order to mark every record.
void TruncateBoard(State& state, int16_t board, std::string_view path, int16_t msgsToKeep) {
  if (msgsToKeep < 1) return;
  TrimBoardTo(state, board, path, msgsToKeep, drop_reason::kBeyondCount);
}

// Marks records from the front of the header file, where the oldest messages lie, and leaves it to
// PackBoard to drop them. The oversize and unpackable checks come before the first write, so a
// board refused there keeps its flags as they were.
void TrimBoardTo(State& state, int16_t board, std::string_view path, int16_t msgsToKeep, std::string_view why) {
  LocationMark mark(state, location::kTruncateBoard);
  const CommandBoard target(state, board, path, false);
  if (!target.present()) return;
  const uint64_t size = target.size();
  const std::string count = FormatMsgCount(size);
  const std::string boardText = BoardAndPath(board, path);
  // Decided from the directory entry alone: the file is not opened.
  if (static_cast<double>(size) / kHeaderSize <= msgsToKeep) {
    ShowMsg(state, "Board #" + boardText + " within tolerances (" + count + " msgs).");
    MarkBoardHandled(state, board);
    return;
  }
  if (target.ReportOversized()) return;
  if (ReportUnpackableBoard(state, board, path)) return;

  RecordFile headers(state, kHeaderSize);
  if (!OpenBoardHeaders(state, headers, board, path)) return;
  const uint64_t length = headers.file().Length();
  if (length == 0) {
    headers.Close();
    return;
  }
  ShowMsg(state, "Trimming board #" + boardText + " (" + count + " msgs) to " + Decimal(msgsToKeep) + " msgs...;");
  // For 44250 bytes and 100 messages to keep, 250 - 100 gives 150: records 1 to 150 are marked and
  // 151 to 250 stay.
  const auto toMark = static_cast<int64_t>(std::nearbyint(static_cast<double>(length) / kHeaderSize - msgsToKeep));
  MsgHeader header;
  PackRequest request;
  for (int64_t r = 1; r <= toMark; ++r) {
    headers.Read(r, header.bytes.data());
    // Records already flagged are left out of the list, so markedWhy is not given as the reason
    // for them.
    if (!header.HasFlag(FlagDeleted)) request.marked.push_back(static_cast<int32_t>(r));
    header.SetFlag(FlagDeleted);
    headers.Write(r, header.bytes.data());
  }
  headers.Close();
  // Rounding can leave nothing to mark: 17750 bytes make about 100.28 records, which is above a
  // limit of 100, yet 0.28 rounds to 0.
  if (toMark < 1) return;

  request.markedWhy = why;
  request.board = board;
  request.path = std::string(path);
  request.packedAs = BoardOutcome::Action::kTrimmed;
  const PackResult result = PackBoard(state, request);
  // Removal as an empty board also counts as a finished trim.
  if (!result.packed() && result.outcome != PackResult::Outcome::kRemovedEmpty) return;
  DeleteBackupsAfterPack(state, result, path);
  ShowMsg(state, "Board #" + Decimal(board) + " adjusted to " + Decimal(msgsToKeep) + " msgs.");
}

}  // namespace tidemark
