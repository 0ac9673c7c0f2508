// What a look at one board finds, read only: its header file once, its text
// file by its size alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/user_file.h"

namespace tidemark {

struct BoardHealth {
  int16_t board = 0;
  int64_t messages = 0;  // header records, as a pack counts them
  int64_t deleted = 0;
  int64_t received = 0;
  uint64_t headerBytes = 0;
  uint64_t textBytes = 0;
  bool textFilePresent = false;
  // What a pack would take off the two files, phrases aside (below 0 when a
  // partial last record, read as a whole one, makes them grow).
  int64_t reclaimable = 0;
  // Messages whose header points outside the text file, by record number: the
  // ones a pack places again between their neighbours and the ones it drops.
  std::vector<int32_t> damagedSaved;
  std::vector<int32_t> damagedDropped;
  // The header file's length is no multiple of the record length.
  bool partialRecord = false;
  // Text bytes no header points into, not counting the single bytes the board
  // system leaves between texts.
  uint64_t strayTextBytes = 0;
  // Users whose last-read pointer lies beyond the message count, over the user files.
  int64_t pointersBeyond = 0;
};

// Reads the board's header file once. textBytes is the text file's size, when there is one.
BoardHealth CheckBoardHealth(State& state, std::string_view path, int16_t board, std::optional<uint64_t> textBytes);

// Per board, the users of a user file whose last-read pointer lies beyond the
// board's message count; boards the file has no pointer for are left out.
std::map<int16_t, int64_t> CountPointersBeyond(State& state, const UserFile& users,
                                               const std::map<int16_t, int64_t>& messageCounts);

}  // namespace tidemark
