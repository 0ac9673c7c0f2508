// Board file names and the deletion of a board's backups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_services.h"  // RecordCountOf
#include "core/state.h"

namespace tidemark {

// The board number as three digits: 7 gives "007", 1234 gives "234".
std::string BoardSuffix(int16_t board);
std::string HeaderFileName(std::string_view path, int16_t board);      // P + "MData." + nnn
std::string TextFileName(std::string_view path, int16_t board);        // P + "MBase." + nnn
std::string HeaderBackupName(std::string_view path, int16_t board);    // P + "MD" + nnn + ".BAK"
std::string TextBackupName(std::string_view path, int16_t board);      // P + "MB" + nnn + ".BAK"
// A pack writes the board's new files under names of its own until the swap.
std::string NewHeaderName(std::string_view path, int16_t board);       // P + "MDNEW." + nnn
std::string NewTextName(std::string_view path, int16_t board);         // P + "MBNEW." + nnn
// A file the board system made under a live name while a swap had that name free, or wrote to
// after it, is kept under a name of its own.
std::string HeaderAsideName(std::string_view path, int16_t board);    // P + "MD" + nnn + ".PST"
std::string TextAsideName(std::string_view path, int16_t board);      // P + "MB" + nnn + ".PST"
// What a pack keeps beside the backups to put the board back (see undo_record.h).
std::string UndoRecordName(std::string_view path, int16_t board);      // P + "MU" + nnn + ".BAK"
std::string NewUndoRecordName(std::string_view path, int16_t board);   // P + "MUNEW." + nnn
// The board as progress lines name it: n + " [" + P + "]".
std::string BoardAndPath(int16_t board, std::string_view path);
// The board as reports name it: "Board #" + n + " [" + P + "]".
std::string BoardLabel(int16_t board, std::string_view path);
// The board number a board file's name gives: the number its last three characters read as.
int16_t BoardNumberOfName(std::string_view name);

// Deletes the header backup, the text backup and the undo record of a board,
// as whoever packed it does under the delete-backups option.
void DeleteBoardBackups(State& state, int16_t board, std::string_view path);

}  // namespace tidemark
