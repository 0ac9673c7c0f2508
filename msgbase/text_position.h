// Where a message's text lies in its board's text file, and where a pack
// places a message whose header points outside it (a grunged message).
#pragma once

#include <cstdint>
#include <optional>

#include "msgbase/msg_header.h"

namespace tidemark {

// The text position and length of a record: as read, or where a damaged one
// was placed.
struct TextSpan {
  int32_t start = 0;
  int32_t length = 0;
};

// A text that lies inside a text file of fileLength bytes.
inline bool PointsInside(const TextSpan& text, int64_t fileLength) {
  const int64_t start = text.start;
  const int64_t length = text.length;
  return start > 0 && length >= 0 && start + length <= fileLength + 1;
}

// A header points inside a text file of fileLength bytes.
bool PointsInside(const MsgHeader& header, int64_t fileLength);

// Gives a grunged message the position and length its neighbours leave it:
// previous is the record before as the pack left it, nextStart the next
// record's textStart (whatever its flags), nothing for the last record. True
// when it then points inside the text file (the pack saves it), false when the
// pack drops it. The length stays a 16-bit quantity, as the header holds it.
bool PlaceGrunged(TextSpan& current, const TextSpan& previous, std::optional<int32_t> nextStart,
                  int64_t textFileLength);
bool PlaceGrunged(MsgHeader& current, const TextSpan& previous, std::optional<int32_t> nextStart,
                  int64_t textFileLength);

}  // namespace tidemark
