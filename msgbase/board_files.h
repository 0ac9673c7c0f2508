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

// Deletes the header backup and then the text backup of the current board,
// as whoever packed it does under the delete-backups option.
void DeleteBoardBackups(State& state);

}  // namespace tidemark
