// How one pack renumbered a board's messages, kept compactly so that a pass
// can hold the renumbering of every board it packed until its one pass over
// the user file: a bit per old record, set when the record survived.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

class Renumbering {
 public:
  Renumbering() = default;
  explicit Renumbering(int16_t oldCount);

  // Marks an old record (1 to oldCount) as kept; records come in increasing order.
  void Keep(int16_t record);

  int16_t oldCount() const { return oldCount_; }
  int16_t newCount() const { return newCount_; }
  bool ChangesNumbers() const { return newCount_ != oldCount_; }
  // Whether an old record (1 to oldCount) was kept.
  bool Kept(int16_t record) const;

  // Where a last-read pointer goes: 0 and negative pointers stay, a pointer
  // beyond the old count had read everything and gets the new count, any
  // other gets the number of survivors up to and including its record.
  int16_t Map(int16_t pointer) const;

  // The journal's form: counts, then the bits.
  void AppendTo(std::string& out) const;
  // Reads what AppendTo wrote from the front of bytes and consumes it; nothing when it does not fit.
  static std::optional<Renumbering> ReadFrom(std::string_view& bytes);

 private:
  int16_t oldCount_ = 0;
  int16_t newCount_ = 0;
  std::vector<uint64_t> kept_;           // bit (r - 1) % 64 of word (r - 1) / 64 for record r
  std::vector<int16_t> keptBeforeWord_;  // survivors in the words before each word
  std::size_t wordsCounted_ = 0;         // words whose entry above is set
};

}  // namespace tidemark
