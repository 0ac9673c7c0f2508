// How one pack renumbered a board, a bit per old record.
#include "msgbase/renumbering.h"

#include <bit>

#include "dos/little_endian.h"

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

bool Renumbering::Kept(int16_t record) const {
  if (record < 1 || record > oldCount_) return false;
  const auto index = static_cast<std::size_t>(record - 1);
  return (kept_[index / 64] >> (index % 64)) & 1;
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
  AppendLittleEndian(out, 2, static_cast<uint16_t>(oldCount_));
  for (uint64_t word : kept_) AppendLittleEndian(out, 8, word);
}

std::optional<Renumbering> Renumbering::ReadFrom(std::string_view& bytes) {
  std::string_view in = bytes;
  uint64_t stored = 0;
  if (!TakeLittleEndian(in, 2, stored)) return std::nullopt;
  const auto count = static_cast<int16_t>(stored);
  if (count < 0) return std::nullopt;
  Renumbering renumbering(count);
  const std::size_t words = WordsFor(count);
  for (std::size_t w = 0; w < words; ++w) {
    uint64_t word = 0;
    if (!TakeLittleEndian(in, 8, word)) return std::nullopt;
    for (int b = 0; b < 64; ++b) {
      if (word & (uint64_t{1} << b)) renumbering.Keep(static_cast<int16_t>(64 * w + b + 1));
    }
  }
  bytes = in;
  return renumbering;
}

}  // namespace tidemark
