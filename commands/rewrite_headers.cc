// Rewriting a board's header records in place.
#include "commands/rewrite_headers.h"

#include "core/file_services.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"

namespace tidemark {

bool RewriteHeaders(State& state, int16_t board, std::string_view path, const RecordChange& change) {
  RecordFile headers(state, kHeaderSize);
  headers.OpenOrEndRun(HeaderFileName(path, board));
  const int64_t recordCount = headers.RecordCount();
  bool changed = false;
  MsgHeader header;
  for (int64_t r = 1; r <= recordCount; ++r) {
    headers.Read(r, header.bytes.data());
    if (!change(header)) continue;
    headers.Write(r, header.bytes.data());
    changed = true;
  }
  headers.Close();
  return changed;
}

}  // namespace tidemark
