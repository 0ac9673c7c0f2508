// Fields of the 177-byte header record.
#include "msgbase/msg_header.h"

#include <algorithm>

namespace tidemark {
namespace {

std::string ReadText(const MsgHeader& header, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(header.bytes.data() + offset), width);
}

void StoreText(MsgHeader& header, std::size_t offset, std::size_t width, std::string_view text) {
  std::size_t kept = std::min(text.size(), width);
  std::copy_n(text.begin(), kept, header.bytes.begin() + offset);
  std::fill_n(header.bytes.begin() + offset + kept, width - kept, uint8_t{' '});
}

uint32_t ReadLittleEndian(const MsgHeader& header, std::size_t offset, std::size_t width) {
  uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | header.bytes[offset + i];
  return value;
}

void StoreLittleEndian(MsgHeader& header, std::size_t offset, std::size_t width, uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) header.bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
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

int16_t MsgHeader::textLength() const {
  return static_cast<int16_t>(ReadLittleEndian(*this, kTextLengthOffset, 2));
}
void MsgHeader::setTextLength(int16_t length) {
  StoreLittleEndian(*this, kTextLengthOffset, 2, static_cast<uint16_t>(length));
}

int32_t MsgHeader::textStart() const {
  return static_cast<int32_t>(ReadLittleEndian(*this, kTextStartOffset, 4));
}
void MsgHeader::setTextStart(int32_t start) {
  StoreLittleEndian(*this, kTextStartOffset, 4, static_cast<uint32_t>(start));
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace tidemark
