/*
 * Reduces a board to a multiset of messages that can be compared across runs, and checks last-read
 * pointers after a renumbering. ContentsOf splits the header file, tests that each text lies
 * inside the text file, and turns each record into an identity string through IdentityOf. A fault
 * does not stop the collection, so contents and fault can be looked at together. LastReadFault
 * works on whole user files and stops at the first record that is wrong.
 */
#include "tests/support/board_contents.h"

#include <algorithm>

namespace tidemark::testing {
namespace {

MessageIdentity IdentityOf(MsgHeader header, std::string_view texts, bool ignoreNames) {
  // The text must be fetched before the position is zeroed below. The header is a copy, so the
  // caller's record stays as it was.
  std::string text = TextOf(header, texts);
  std::fill(header.bytes.begin() + 119, header.bytes.begin() + 123, 0);
  header.bytes[169] = 0;
  if (ignoreNames) {
    std::fill(header.bytes.begin(), header.bytes.begin() + 34, 0);
    std::fill(header.bytes.begin() + 123, header.bytes.begin() + 157, 0);
  }
  return std::string(header.bytes.begin(), header.bytes.end()) + text;
}

}  // namespace

BoardContents ContentsOf(const BoardImage& image, bool ignoreNames) {
  BoardContents contents;
  if (image.headers.size() % kHeaderSize != 0) contents.fault = "header file holds a partial record";
  for (const MsgHeader& header : SplitHeaders(image.headers)) {
    // Read byte by byte, independently of MsgHeader's accessors.
    const auto start = static_cast<int32_t>(header.bytes[119] | header.bytes[120] << 8 | header.bytes[121] << 16 |
                                            header.bytes[122] << 24);
    const auto length = static_cast<int16_t>(header.bytes[117] | header.bytes[118] << 8);
    // This is the bound TextOf uses, with the 1 moved to the other side. A message beyond it is
    // still inserted, with an empty text.
    if (start < 1 || length < 0 || static_cast<std::size_t>(start) + length > image.texts.size() + 1) {
      contents.fault = "a header points outside the text file";
    }
    contents.messages.insert(IdentityOf(header, image.texts, ignoreNames));
  }
  return contents;
}

std::string LastReadFault(std::string_view before, std::string_view renumbered, std::string_view now,
                          std::size_t recordLength, int board) {
  // LastReadOf does not check its offsets, so the sizes must agree before any record is read;
  // renumbered must be at least as long as before.
  if (now.size() != before.size()) {
    return "user file of " + std::to_string(now.size()) + " bytes, was " + std::to_string(before.size());
  }
  const int records = static_cast<int>(before.size() / recordLength);
  for (int r = 1; r <= records; ++r) {
    const int16_t was = LastReadOf(before, recordLength, r, board);
    const int16_t once = LastReadOf(renumbered, recordLength, r, board);
    const int16_t is = LastReadOf(now, recordLength, r, board);
    // With 7 before and 5 after one renumbering, 7 and 5 are accepted and 3 is reported.
    if (is != was && is != once) {
      return "user " + std::to_string(r) + " points at " + std::to_string(is) + ", was " + std::to_string(was) +
             ", renumbered once " + std::to_string(once);
    }
  }
  return "";
}

}  // namespace tidemark::testing
