// Building board files for tests and reading them back.
#include "tests/support/board_builder.h"
#include "msgbase/msg_header.h"

#include <cstring>

namespace tidemark::testing {
namespace {

// Fixtures are laid out byte by byte here, independently of MsgHeader's own accessors.
void PutText(MsgHeader& header, std::size_t offset, std::size_t width, std::string_view text) {
  // The field is always filled to its width: "All" in 34 bytes gives three letters and 31 spaces,
  // and a longer text is cut.
  for (std::size_t i = 0; i < width; ++i) {
    header.bytes[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

void PutLittleEndian(MsgHeader& header, std::size_t offset, std::size_t width, uint32_t value) {
  // The lowest byte goes first: 0x1234 in two bytes is stored as 34 12.
  for (std::size_t i = 0; i < width; ++i) header.bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian(const MsgHeader& header, std::size_t offset, std::size_t width) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(header.bytes[offset + i]) << (8 * i);
  return value;
}

std::string DirPrefix(std::string_view dir) {
  std::string prefix(dir);
  // An empty directory stays empty, so the file name is then relative; a backslash that is already
  // there is not doubled.
  if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
  return prefix;
}

std::string Suffix(int board) {
  // The last three characters are kept: 5 gives "005", 12 gives "0012" and then "012". The
  // suffixes are distinct for boards 0 to 999.
  std::string digits = "00" + std::to_string(board);
  return digits.substr(digits.size() - 3);
}

}  // namespace

TestMessage Message(std::string from, std::string to, std::string subject, PackedDate date, uint8_t flags,
                    std::string text) {
  TestMessage message;
  message.from = std::move(from);
  message.to = std::move(to);
  message.subject = std::move(subject);
  message.date = date;
  message.flags = flags;
  message.text = std::move(text);
  return message;
}

MsgHeader MakeHeader(const TestMessage& message, int index, int32_t textStart) {
  MsgHeader header;
  // The whole record is filled first and the known fields are written over it, so the pattern
  // remains just in the bytes between them. The cast wraps at 256; message 1 starts from 0x87 and
  // message 2 from 0x8e.
  for (std::size_t i = 0; i < kHeaderSize; ++i) header.bytes[i] = static_cast<uint8_t>(0x80 + index * 7 + i);
  PutText(header, 0, 34, message.from);
  header.bytes[34] = message.date.month;
  header.bytes[35] = message.date.day;
  header.bytes[36] = message.date.year;
  PutText(header, 46, 71, message.subject);
  // The length field is a signed 16-bit number, so a text may have at most 32767 bytes unless
  // textLength is given.
  int16_t length = message.textLength.value_or(static_cast<int16_t>(message.text.size()));
  PutLittleEndian(header, 117, 2, static_cast<uint16_t>(length));
  // The cast keeps the bit pattern of a negative test value: -1 is stored as ff ff ff ff and
  // TextOf reads it back as -1.
  PutLittleEndian(header, 119, 4, static_cast<uint32_t>(message.textStart.value_or(textStart)));
  PutText(header, 123, 34, message.to);
  header.bytes[169] = message.flags;
  return header;
}

BoardImage BuildBoard(const std::vector<TestMessage>& messages) {
  BoardImage image;
  int index = 0;
  for (const TestMessage& message : messages) {
    // The start is taken before the text is appended, and counts from 1: texts of 4 and 10 bytes
    // start at 1 and 5. A stored textStart override does not move the messages after it.
    MsgHeader header = MakeHeader(message, ++index, static_cast<int32_t>(image.texts.size() + 1));
    image.texts += message.text;
    image.headers.append(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize);
  }
  return image;
}

std::vector<MsgHeader> SplitHeaders(std::string_view bytes) {
  std::vector<MsgHeader> headers;
  // Bytes after the last whole record are dropped without notice; ContentsOf checks the size for
  // that itself.
  for (std::size_t at = 0; at + kHeaderSize <= bytes.size(); at += kHeaderSize) {
    MsgHeader header;
    std::memcpy(header.bytes.data(), bytes.data() + at, kHeaderSize);
    headers.push_back(header);
  }
  return headers;
}

std::string JoinHeaders(const std::vector<MsgHeader>& headers) {
  std::string bytes;
  for (const MsgHeader& header : headers) {
    bytes.append(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize);
  }
  return bytes;
}

std::string TextOf(const MsgHeader& header, std::string_view texts) {
  auto length = static_cast<int16_t>(GetLittleEndian(header, 117, 2));
  auto start = static_cast<int32_t>(GetLittleEndian(header, 119, 4));
  // In a text file of 10 bytes, start 7 with length 4 ends exactly at the end and is accepted,
  // while start 8 gives 11 and is not.
  if (start < 1 || length < 0 || static_cast<std::size_t>(start - 1 + length) > texts.size()) return "";
  return std::string(texts.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

std::string HeaderPath(std::string_view dir, int board) { return DirPrefix(dir) + "MData." + Suffix(board); }
std::string TextPath(std::string_view dir, int board) { return DirPrefix(dir) + "MBase." + Suffix(board); }

void PutBoard(FakeHost& host, std::string_view dir, int board, const BoardImage& image) {
  host.SetFile(HeaderPath(dir, board), image.headers);
  host.SetFile(TextPath(dir, board), image.texts);
}

BoardImage GetBoard(const FakeHost& host, std::string_view dir, int board) {
  // A missing file reads as an empty one, so the image cannot tell the two apart.
  return {host.GetFile(HeaderPath(dir, board)).value_or(""), host.GetFile(TextPath(dir, board)).value_or("")};
}

std::string UserRecord(std::size_t recordLength, const std::vector<std::pair<int, int16_t>>& lastRead, char fill) {
  std::string record(recordLength, fill);
  // The table is cleared from byte 131 to the end. A record of 559 bytes has room for 214 entries,
  // boards 0 to 213, and one of 1411 bytes for 640. The boards in lastRead must lie in that range,
  // as the writes below are not checked.
  for (std::size_t at = 131; at + 1 < recordLength; at += 2) record[at] = record[at + 1] = 0;
  for (auto [board, value] : lastRead) {
    // Going through uint16_t gives a negative value well-defined bytes: -2 is stored as fe ff.
    record[131 + 2 * board] = static_cast<char>(static_cast<uint16_t>(value) & 0xff);
    record[132 + 2 * board] = static_cast<char>(static_cast<uint16_t>(value) >> 8);
  }
  return record;
}

int16_t LastReadOf(std::string_view userFile, std::size_t recordLength, int record, int board) {
  // Records count from 1 and boards from 0: record 2, board 5 in records of 559 bytes is at 559 +
  // 131 + 10 = 700. The caller must make sure that the file reaches that far.
  std::size_t at = (record - 1) * recordLength + 131 + 2 * board;
  // Without the unsigned casts a byte above 0x7f could be sign-extended and spoil the other half
  // of the value.
  auto low = static_cast<uint8_t>(userFile[at]);
  auto high = static_cast<uint8_t>(userFile[at + 1]);
  return static_cast<int16_t>(low | (high << 8));
}

// BuildBoard derives the positions from these texts: the first has 23 bytes and the second 17, so
// messages 2 and 3 start at 24 and 41. Changing the length of one text moves all later ones.
std::vector<TestMessage> NightlyBoardFive() {
  return {
      Message("Jim Smith", "All", "Welcome", {10, 1, 26}, 0, "Welcome to the board.\r\n"),
      Message("Bob Poster", "Ann Reader", "FOR SALE modem", {10, 15, 26}, 16, "A modem, cheap.\r\n"),
      Message("Ann Reader", "Jim Smith", "Re: Welcome", {11, 20, 26}, 1, "Thanks!\r\n"),
      Message("Night Owl", "Bob Poster", "Door games", {12, 1, 26}, 8, "Who plays?\r\n"),
      Message("Bob Poster", "All", "Meeting", {12, 20, 26}, 0, "A real bargain of a meeting.\r\n"),
      Message("Carol", "Night Owl", "Help", {12, 21, 26}, 16, "How do I upload?\r\n"),
  };
}

std::string ReadThroughHost(FileSystem& host, std::string_view path) {
  FileHandle handle = 0;
  if (host.Open(path, OpenMode::kRead, handle) != dos::kOk) return "";
  uint64_t length = 0;
  host.Length(handle, length);
  std::string bytes(length, '\0');
  std::size_t got = 0;
  host.Read(handle, 0, bytes.data(), bytes.size(), got);
  host.Close(handle);
  // Cutting to got keeps the zero bytes of the unfilled buffer out of the result when fewer bytes
  // arrive than Length announced.
  return bytes.substr(0, got);
}

}  // namespace tidemark::testing
