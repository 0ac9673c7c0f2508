// How one pack renumbered a board, a bit per old record.
#include "msgbase/renumbering.h"

#include <bit>
#include <cstring>

namespace tidemark {
namespace {

std::size_t WordsFor(int16_t count) { return count > 0 ? (static_cast<std::size_t>(count) + 63) / 64 : 0; }

}  // namespace

Renumbering::Renumbering(int16_t oldCount)
    : oldCount_(oldCount < 0 ? 0 : oldCount), kept_(WordsFor(oldCount)), keptBeforeWord_(WordsFor(oldCount)) {}

void Renumbering::Keep(int16_t record) {
  if (record < 1 || record > oldCount_) return;
  const auto index = static_cast<std::size_t>(record - 1);
  const uint64_t bit = uint64_t{1} << (index % 64);
  if (kept_[index / 64] & bit) return;
  // Records come in increasing order, so every record kept so far lies in an
  // earlier word when a word is entered for the first time.
  while (wordsCounted_ <= index / 64) keptBeforeWord_[wordsCounted_++] = newCount_;
  kept_[index / 64] |= bit;
  ++newCount_;
}

int16_t Renumbering::Map(int16_t pointer) const {
  if (pointer <= 0) return pointer;
  if (pointer > oldCount_) return newCount_;
  const auto index = static_cast<std::size_t>(pointer - 1);
  if (index / 64 >= wordsCounted_) return newCount_;  // no record at or after this word was kept
  const uint64_t upTo = index % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (index % 64 + 1)) - 1;
  return static_cast<int16_t>(keptBeforeWord_[index / 64] + std::popcount(kept_[index / 64] & upTo));
}

void Renumbering::AppendTo(std::string& out) const {
  const auto count = static_cast<uint16_t>(oldCount_);
  out.push_back(static_cast<char>(count & 0xFF));
  out.push_back(static_cast<char>(count >> 8));
  for (uint64_t word : kept_) {
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
  }
}

std::optional<Renumbering> Renumbering::ReadFrom(std::string_view& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto count = static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
  if (count < 0) return std::nullopt;
  Renumbering renumbering(count);
  const std::size_t words = WordsFor(count);
  if (bytes.size() < 2 + 8 * words) return std::nullopt;
  for (std::size_t w = 0; w < words; ++w) {
    uint64_t word = 0;
    for (int b = 0; b < 8; ++b) word |= uint64_t{static_cast<uint8_t>(bytes[2 + 8 * w + b])} << (8 * b);
    for (int b = 0; b < 64; ++b) {
      if (word & (uint64_t{1} << b)) renumbering.Keep(static_cast<int16_t>(64 * w + b + 1));
    }
  }
  bytes.remove_prefix(2 + 8 * words);
  return renumbering;
}

}  // namespace tidemark
