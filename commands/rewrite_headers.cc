// Rewriting a board's header records in place.
#include "commands/rewrite_headers.h"

#include "core/file_services.h"
#include "commands/locate_board.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"

namespace tidemark {

// A refused open is reported here, so RewriteHeaders and TrimBoardTo simply return on false; on
// success the file stays open in headers for the caller.
bool OpenBoardHeaders(State& state, RecordFile& headers, int16_t board, std::string_view path, OpenMode mode) {
  const std::string name = HeaderFileName(path, board);
  const int code = headers.Open(name, mode);
  if (code != dos::kOk) ReportBoardFileFailure(state, board, path, mode == OpenMode::kRead ? "read" : "write", name, code);
  return code == dos::kOk;
}

bool RewriteHeaders(State& state, int16_t board, std::string_view path, const RecordChange& change) {
  RecordFile headers(state, kHeaderSize);
  if (!OpenBoardHeaders(state, headers, board, path)) return false;
  const int64_t recordCount = headers.RecordCount();
  bool changed = false;
  MsgHeader header;
  for (int64_t r = 1; r <= recordCount; ++r) {
    headers.Read(r, header.bytes.data());
    // One buffer serves every record. On false nothing is written, so whatever change did to the
    // buffer is lost with the next Read.
    if (!change(header)) continue;
    headers.Write(r, header.bytes.data());
    changed = true;
  }
  // Closed before returning, because MarkAndPackBoard packs the same board right afterwards.
  headers.Close();
  return changed;
}

}  // namespace tidemark
