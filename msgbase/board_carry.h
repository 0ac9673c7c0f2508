// What the board system appended to a board's former files after the last
// look before the swap (a post: a header record at the end of the header
// file, its text at the end of the text file) is in the backups once the
// swap is made. It is carried into the new files: the texts appended to the
// new text file, the records appended to the new header file with their text
// positions moved. A part already carried is recognised by the new files'
// lengths, so a carry cut short is finished, never made twice.
#pragma once

#include <string_view>

#include "core/state.h"
#include "msgbase/pack_journal.h"

namespace tidemark {

enum class Carry {
  kNothing,      // the backups hold what the pack read
  kCarried,      // appended messages are in the new files now
  kNotAnAppend,  // some other change (a record rewritten, a new file written to): the board goes back
};

// Call once both files of the board are swapped in.
Carry CarryPostsIntoBoard(State& state, std::string_view path, const JournalEntry& entry);

}  // namespace tidemark
