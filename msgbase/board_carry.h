// What the board system posted to a board while its swap was under way (a
// header record at the end of a header file, its text at the end of a text
// file) is carried into the new board: the texts appended to the new text
// file, the records appended to the new header file (or, where the board
// system wrote them there, left in place) with their text positions moved.
// The posts come from the former files (now the backups), from the new
// header file while the former text file was still live, or from files the
// board system made under a live name that the swap had free (set aside).
// A part already carried is recognised by the new files' lengths, so a carry
// cut short is finished, never made twice.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"
#include "msgbase/pack_journal.h"

namespace tidemark {

enum class Carry {
  kNothing,      // nobody posted during the swap
  kCarried,      // the posts are in the new files now
  kNotAnAppend,  // some other change (a record rewritten, posts in more places than one): the board goes back
};

// Files the board system made under the live names, set aside by this swap; "" for none.
struct SetAside {
  std::string header;
  std::string text;
};

// Call once both files of the board are swapped in.
Carry CarryPostsIntoBoard(State& state, std::string_view path, const JournalEntry& entry, const SetAside& aside);

}  // namespace tidemark
