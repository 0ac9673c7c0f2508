// Numbers as the board system's files hold them: low byte first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tidemark {

inline uint64_t ReadLittleEndian(const uint8_t* at, std::size_t width) {
  uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

// The same for a whole number of its own width: on a host that keeps numbers
// low byte first a plain load, which a loop over records can make a vector load.
template <typename Number>
Number LoadLittleEndian(const uint8_t* at) {
  if constexpr (std::endian::native == std::endian::little) {
    Number number;
    std::memcpy(&number, at, sizeof number);
    return number;
  } else {
    return static_cast<Number>(ReadLittleEndian(at, sizeof(Number)));
  }
}

inline void StoreLittleEndian(uint8_t* at, std::size_t width, uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void AppendLittleEndian(std::string& out, std::size_t width, uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Takes a number from the front of bytes; false, taking nothing, when they are too short.
inline bool TakeLittleEndian(std::string_view& bytes, std::size_t width, uint64_t& value) {
  if (bytes.size() < width) return false;
  value = ReadLittleEndian(reinterpret_cast<const uint8_t*>(bytes.data()), width);
  bytes.remove_prefix(width);
  return true;
}

}  // namespace tidemark
