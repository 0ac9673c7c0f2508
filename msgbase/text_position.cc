// Placing a damaged message's text between its neighbours'.
#include "msgbase/text_position.h"

namespace tidemark {
namespace {

// The span a grunged message's own length gives it when its text lies back to
// back after the previous one (ending right before the next record's text, or
// for the last record at the end of the text file), as this program packs
// texts. False when it does not fit so; it then cannot fit the one-byte gaps
// the board system leaves either, as the two spans differ in length.
bool FitsBackToBack(const TextSpan& current, const TextSpan& previous, std::optional<int32_t> nextStart,
                    int64_t textFileLength, int32_t& start) {
  const int64_t length = current.length;
  if (previous.length <= 0 || length < 0) return false;
  const int64_t after = int64_t{previous.start} + previous.length;
  const bool fits = nextStart ? after + length == *nextStart : after + length - 1 == textFileLength;
  if (!fits) return false;
  start = static_cast<int32_t>(after);
  return true;
}

}  // namespace

bool PointsInside(const MsgHeader& header, int64_t fileLength) {
  return PointsInside(TextSpan{header.textStart(), header.textLength()}, fileLength);
}

bool PlaceGrunged(TextSpan& current, const TextSpan& previous, std::optional<int32_t> nextStart,
                  int64_t textFileLength) {
  int32_t start = 0;
  if (FitsBackToBack(current, previous, nextStart, textFileLength, start)) {
    current.start = start;
  } else {
    // One byte between texts, as the board system writes them. Positions and
    // lengths are 32-bit and 16-bit quantities; they wrap as such.
    if (previous.length > 0) {
      current.start = static_cast<int32_t>(static_cast<uint32_t>(previous.start) +
                                           static_cast<uint32_t>(previous.length) + 1u);
    }
    if (nextStart.value_or(0) > 0) {
      current.length = static_cast<int16_t>(static_cast<uint32_t>(*nextStart) -
                                            static_cast<uint32_t>(current.start) - 1u);
    }
  }
  return PointsInside(current, textFileLength);
}

bool PlaceGrunged(MsgHeader& current, const TextSpan& previous, std::optional<int32_t> nextStart,
                  int64_t textFileLength) {
  TextSpan text{current.textStart(), current.textLength()};
  const bool inside = PlaceGrunged(text, previous, nextStart, textFileLength);
  current.setTextStart(text.start);
  current.setTextLength(static_cast<int16_t>(text.length));
  return inside;
}

}  // namespace tidemark
