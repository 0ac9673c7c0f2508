// Board file names and backups.
#include "msgbase/board_files.h"

#include <algorithm>
#include <cstdlib>

#include "dos/numbers.h"

namespace tidemark {
namespace {

// The path goes in front unchanged and no separator is added, so it must already end in one, or be
// empty for the current directory. The suffix stands before the tail: stem "MD", board 7 and tail
// ".BAK" give "MD007.BAK".
std::string BoardFileName(std::string_view path, std::string_view stem, int16_t board,
                          std::string_view tail) {
  std::string name(path);
  name += stem;
  name += BoardSuffix(board);
  name += tail;
  return name;
}

}  // namespace

std::string BoardSuffix(int16_t board) {
  // The two zeros ensure at least three characters, so the subtraction below cannot wrap: 42
  // becomes "0042" and then "042". The sign and any higher digits are lost, so 7, -7 and 1007
  // share one suffix, and names are distinct only for boards 0 to 999.
  std::string digits = "00" + std::to_string(std::abs(static_cast<int>(board)));
  return digits.substr(digits.size() - 3);
}

std::string HeaderFileName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MData.", board, "");
}
std::string TextFileName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MBase.", board, "");
}
std::string HeaderBackupName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MD", board, ".BAK");
}
std::string TextBackupName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MB", board, ".BAK");
}

std::string NewHeaderName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MDNEW.", board, "");
}
std::string NewTextName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MBNEW.", board, "");
}

// Differs from the header backup in its extension alone, so both can exist for the same board at
// once.
std::string HeaderAsideName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MD", board, ".PST");
}
std::string TextAsideName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MB", board, ".PST");
}

std::string UndoRecordName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MU", board, ".BAK");
}
std::string NewUndoRecordName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MUNEW.", board, "");
}

// The number is shown unpadded here, unlike in file names: board 7 reads as 7, not 007.
std::string BoardAndPath(int16_t board, std::string_view path) {
  return Decimal(board) + " [" + std::string(path) + "]";
}

std::string BoardLabel(int16_t board, std::string_view path) { return "Board #" + BoardAndPath(board, path); }

int16_t BoardNumberOfName(std::string_view name) {
  // The minimum keeps a name shorter than three characters, even an empty one, from starting
  // before its beginning; such a name is taken whole. Backup and set-aside names end in their
  // extension, so their board number is not found here.
  const std::string_view last = name.substr(name.size() - std::min<std::size_t>(name.size(), 3));
  // Three digits, as board files have, read the same without the general reading of a number
  // (a listing's every board file comes through here).
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The size must be tested too: a shorter run of digits would pass all_of, and the indexing below
  // would then read past its end.
  if (last.size() == 3 && std::all_of(last.begin(), last.end(), digit)) {
    // "042" gives 0 + 40 + 2 = 42. The largest result is 999, which fits 16 bits.
    return static_cast<int16_t>((last[0] - '0') * 100 + (last[1] - '0') * 10 + (last[2] - '0'));
  }
  return static_cast<int16_t>(ReadWholeNumber(last));
}

// Each deletion is tried whatever became of the one before, and the caller learns of no failure.
void DeleteBoardBackups(State& state, int16_t board, std::string_view path) {
  // A backup already gone is what was wanted.
  (void)DeleteFile(state, HeaderBackupName(path, board));
  (void)DeleteFile(state, TextBackupName(path, board));
  // Without its backups the record could put nothing back.
  (void)DeleteFile(state, UndoRecordName(path, board));
}

}  // namespace tidemark
