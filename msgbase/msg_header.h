// The 177-byte header record of one message. The record is kept as its raw
// bytes so that every byte no operation interprets is written back unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/packed_date.h"

namespace tidemark {

inline constexpr std::size_t kHeaderSize = 177;

// Bits of the flags byte.
inline constexpr uint8_t FlagDeleted = 1u << 0;
inline constexpr uint8_t FlagPrivate = 1u << 3;
inline constexpr uint8_t FlagReceived = 1u << 4;

struct MsgHeader {
  static constexpr std::size_t kFromNameOffset = 0;
  static constexpr std::size_t kNameWidth = 34;
  static constexpr std::size_t kDateOffset = 34;
  static constexpr std::size_t kSubjectOffset = 46;
  static constexpr std::size_t kSubjectWidth = 71;
  static constexpr std::size_t kTextLengthOffset = 117;
  static constexpr std::size_t kTextStartOffset = 119;
  static constexpr std::size_t kToNameOffset = 123;
  static constexpr std::size_t kFlagsOffset = 169;

  std::array<uint8_t, kHeaderSize> bytes{};

  // Text fields as stored, padding included.
  std::string fromName() const;
  std::string subject() const;
  std::string toName() const;
  // Store a text, cut to the field's width or blank-padded up to it.
  void setFromName(std::string_view text);
  void setToName(std::string_view text);

  PackedDate date() const;
  int16_t textLength() const;
  void setTextLength(int16_t length);
  int32_t textStart() const;
  void setTextStart(int32_t start);
  bool HasFlag(uint8_t flag) const { return (bytes[kFlagsOffset] & flag) != 0; }
  void SetFlag(uint8_t flag) { bytes[kFlagsOffset] |= flag; }
  void ClearFlag(uint8_t flag) { bytes[kFlagsOffset] &= static_cast<uint8_t>(~flag); }
};

// A text with its trailing blanks (byte 32 only) removed.
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace tidemark
