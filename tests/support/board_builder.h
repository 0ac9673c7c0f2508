// Builds message boards (header and text file bytes) for tests, and reads them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_host.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {

// The board directory of the tests that need only one.
inline constexpr char kDir[] = "C:\\MSGS\\";

struct TestMessage {
  std::string from = "Sender";
  std::string to = "All";
  std::string subject = "Subject";
  PackedDate date{12, 1, 26};
  uint8_t flags = 0;
  std::string text = "Text";
  // Stored instead of the true position or length, for damaged headers.
  std::optional<int32_t> textStart;
  std::optional<int16_t> textLength;
};

// A message with everything but the stored position and length given.
TestMessage Message(std::string from, std::string to, std::string subject, PackedDate date, uint8_t flags,
                    std::string text);

struct BoardImage {
  std::string headers;  // the header file's bytes
  std::string texts;    // the text file's bytes
};

// The header of message number index (from 1): its opaque bytes and unnamed
// flag bits carry a pattern derived from the index, so tests can see them kept.
MsgHeader MakeHeader(const TestMessage& message, int index, int32_t textStart);
// Texts back to back from position 1, in order.
BoardImage BuildBoard(const std::vector<TestMessage>& messages);
std::vector<MsgHeader> SplitHeaders(std::string_view bytes);
std::string JoinHeaders(const std::vector<MsgHeader>& headers);
// The text a header points at in a text file (empty when it points outside).
std::string TextOf(const MsgHeader& header, std::string_view texts);

// Board file names in a directory given as a DOS path ("" or ending in "\").
std::string HeaderPath(std::string_view dir, int board);
std::string TextPath(std::string_view dir, int board);
void PutBoard(FakeHost& host, std::string_view dir, int board, const BoardImage& image);
BoardImage GetBoard(const FakeHost& host, std::string_view dir, int board);

// A user record with a last-read table: recordLength 559 or 1411, entries at 131 + 2 * board.
std::string UserRecord(std::size_t recordLength, const std::vector<std::pair<int, int16_t>>& lastRead,
                       char fill = 'u');
int16_t LastReadOf(std::string_view userFile, std::size_t recordLength, int record, int board);

// The six messages of the nightly fixtures' board 5: received, deleted,
// private and plain ones, a subject and a text for every command to find.
std::vector<TestMessage> NightlyBoardFive();

// A file's bytes as a host gives them to the program; empty when it cannot be opened.
std::string ReadThroughHost(FileSystem& host, std::string_view path);

}  // namespace tidemark::testing
