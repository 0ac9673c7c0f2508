// What a board holds, as the crash and fault tests compare it: the messages
// of its live files (whatever their order and text positions), and whether
// the files are a whole board at all.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "tests/support/board_builder.h"

namespace tidemark::testing {

// A message: its header without the text position and the flags (which packs
// and deletion marks change by design), plus its text. With ignoreNames the
// sender and addressee are left out too, for commands that rewrite them.
using MessageIdentity = std::string;

struct BoardContents {
  std::multiset<MessageIdentity> messages;
  std::string fault;  // why the files are not a whole board, or ""
  bool operator==(const BoardContents&) const = default;
};

BoardContents ContentsOf(const BoardImage& image, bool ignoreNames = false);

// Every last-read pointer of the board in the user file now must be either as
// it was before the run or as one clean run renumbered it: never renumbered
// twice, never anything else. Returns "" or what is wrong.
std::string LastReadFault(std::string_view before, std::string_view renumbered, std::string_view now,
                          std::size_t recordLength, int board);

}  // namespace tidemark::testing
