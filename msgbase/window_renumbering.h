// How the user-file pass renumbers one user record's window: the bytes of its
// last-read table from the first board's pointer to the last board's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/pack_journal.h"

namespace tidemark {

// What the boards' tables of new pointer values may hold together; the
// boards beyond it are mapped by their renumbering's bits.
inline constexpr std::size_t kPointerTableBytes = 512 * 1024;

// The boards' renumberings as the pass applies them to every user. While
// their tables fit the budget, the boards are looked up in one flat table,
// several pointers side by side (a pass over hundreds of boards looks a
// pointer up per board per user); the rest, and a restore's, which goes by
// the user's own former pointer, one at a time. Both give what
// Renumbering::Map gives.
class WindowRenumbering {
 public:
  WindowRenumbering();
  // boards: ascending, each of a board the last-read table covers.
  explicit WindowRenumbering(const std::vector<const JournalEntry*>& boards,
                             std::size_t tableBytes = kPointerTableBytes);
  WindowRenumbering(WindowRenumbering&&) noexcept;
  WindowRenumbering& operator=(WindowRenumbering&&) noexcept;
  ~WindowRenumbering();

  // Of the window in a user record.
  std::size_t offset() const { return offset_; }
  std::size_t length() const { return 2 * slots_; }

  // The window of the user of record number user (from 0) renumbered into
  // now, from found (the window as the file holds it): a board's pointer is
  // renumbered from its old value (old, as the crash record holds it) only
  // while found still holds it; any other was renumbered before or moved by
  // the board system since, and stays, as do the pointers of boards between
  // those renumbered. Every window is length() bytes.
  void Apply(std::size_t user, const uint8_t* old, const uint8_t* found, uint8_t* now) const;

 private:
  struct Untabled;

  std::size_t offset_ = 0;
  std::size_t slots_ = 0;  // pointers in the window
  // The new pointers of each tabled board, of 0 to its old count and then of
  // any beyond, one board after another.
  std::vector<uint16_t> table_;
  // For each pointer of the window: where its board's entries begin in the
  // table, the entry of one beyond its old count, and all ones when its
  // board is tabled (0 for a board the table leaves to others_, or none).
  std::vector<uint32_t> first_;
  std::vector<uint16_t> beyond_;
  std::vector<uint16_t> tabled_;
  std::vector<Untabled> others_;
};

}  // namespace tidemark
