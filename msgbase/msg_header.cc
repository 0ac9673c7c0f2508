// Fields of the 177-byte header record.
#include "msgbase/msg_header.h"

#include <algorithm>

#include "dos/little_endian.h"

namespace tidemark {
namespace {

// The result is exactly width bytes long, blanks and zero bytes included. Nothing checks the
// range, so offset + width must stay within the 177 bytes; the subject, for one, ends at 46 + 71 =
// 117, where the text length begins.
std::string ReadText(const MsgHeader& header, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(header.bytes.data() + offset), width);
}

// Blanks overwrite the rest of the field, so no tail of a longer former text survives: a 5-byte
// name is followed by 29 blanks.
void StoreText(MsgHeader& header, std::size_t offset, std::size_t width, std::string_view text) {
  std::size_t kept = std::min(text.size(), width);
  std::copy_n(text.begin(), kept, header.bytes.begin() + offset);
  std::fill_n(header.bytes.begin() + offset + kept, width - kept, uint8_t{' '});
}

}  // namespace

std::string MsgHeader::fromName() const { return ReadText(*this, kFromNameOffset, kNameWidth); }
std::string MsgHeader::subject() const { return ReadText(*this, kSubjectOffset, kSubjectWidth); }
std::string MsgHeader::toName() const { return ReadText(*this, kToNameOffset, kNameWidth); }
void MsgHeader::setFromName(std::string_view text) { StoreText(*this, kFromNameOffset, kNameWidth, text); }
void MsgHeader::setToName(std::string_view text) { StoreText(*this, kToNameOffset, kNameWidth, text); }

PackedDate MsgHeader::date() const {
  return PackedDate{bytes[kDateOffset], bytes[kDateOffset + 1], bytes[kDateOffset + 2]};
}

// The two bytes are taken as signed: FF FF reads as -1.
int16_t MsgHeader::textLength() const {
  return static_cast<int16_t>(ReadLittleEndian(bytes.data() + kTextLengthOffset, 2));
}
void MsgHeader::setTextLength(int16_t length) {
  StoreLittleEndian(bytes.data() + kTextLengthOffset, 2, static_cast<uint16_t>(length));
}

int32_t MsgHeader::textStart() const {
  return static_cast<int32_t>(ReadLittleEndian(bytes.data() + kTextStartOffset, 4));
}
void MsgHeader::setTextStart(int32_t start) {
  StoreLittleEndian(bytes.data() + kTextStartOffset, 4, static_cast<uint32_t>(start));
}

// The result points into the caller's characters and must not outlive them, so keep the string
// from subject() in a variable first. A text of blanks alone gives an empty view.
std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace tidemark
