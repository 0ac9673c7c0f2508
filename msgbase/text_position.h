// Where a message's text lies in its board's text file, and where a pack
// places a message whose header points outside it (a grunged message).
#pragma once

#include <cstdint>
#include <optional>

#include "msgbase/msg_header.h"

namespace tidemark {

// A header points inside a text file of fileLength bytes.
bool PointsInside(const MsgHeader& header, int64_t fileLength);

// The text position and length of the record before: as read, or where a
// damaged one was placed.
struct TextSpan {
  int32_t start = 0;
  int32_t length = 0;
};

// Gives a grunged message the position and length its neighbours leave it:
// nextStart is the next record's textStart (whatever its flags), nothing for
// the last record. True when it then points inside the text file (the pack
// saves it), false when the pack drops it.
bool PlaceGrunged(MsgHeader& current, const TextSpan& previous, std::optional<int32_t> nextStart,
                  int64_t textFileLength);

}  // namespace tidemark
