// Renumbering the window of a user record for the user-file pass.
#include "msgbase/window_renumbering.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "dos/little_endian.h"
#include "msgbase/undo_record.h"
#include "msgbase/user_file.h"

namespace tidemark {
namespace {

// Pointers renumbered side by side: one 16-byte vector of them, which every
// x86-64 has. The table look-ups stay one at a time; finding where to look
// and choosing what to keep go a vector at a time.
constexpr std::size_t kLanes = 8;

template <std::size_t N, std::size_t... lane>
void LookUp(const uint16_t* table, const std::array<uint32_t, N>& at, std::array<uint16_t, N>& mapped,
            std::index_sequence<lane...>) {
  ((mapped[lane] = table[at[lane]]), ...);
}

}  // namespace

// A board the table leaves out: a restore's, or one past the budget.
struct WindowRenumbering::Untabled {
  std::size_t slot;
  const Renumbering* renumbering;
  std::unique_ptr<const PointerRestore> restore;
  bool leaveAlone;  // a restore whose mapping does not read: no pointer is guessed

  int16_t operator()(std::size_t user, int16_t pointer) const {
    if (restore) return (*restore)(user, pointer);
    if (leaveAlone) return pointer;
    return renumbering->Map(pointer);
  }
};

WindowRenumbering::WindowRenumbering(const std::vector<const JournalEntry*>& boards, std::size_t tableBytes) {
  if (boards.empty()) return;
  const int16_t firstBoard = boards.front()->board;
  offset_ = kLastReadOffset + 2 * static_cast<std::size_t>(firstBoard);
  slots_ = static_cast<std::size_t>(boards.back()->board - firstBoard) + 1;
  // Room for the tables at once, so that the budget is all they take.
  std::size_t wanted = 1;
  for (const JournalEntry* entry : boards) wanted += static_cast<std::size_t>(entry->renumbering.oldCount()) + 2;
  table_.reserve(std::min(wanted, tableBytes / 2 + 1));
  // A slot of no tabled board looks at entry 0 and keeps what the file holds.
  table_.assign(1, 0);
  first_.assign(slots_, 0);
  beyond_.assign(slots_, 0);
  tabled_.assign(slots_, 0);
  std::size_t tableUsed = 0;
  for (const JournalEntry* entry : boards) {
    const std::size_t slot = static_cast<std::size_t>(entry->board - firstBoard);
    const Renumbering& renumbering = entry->renumbering;
    const std::size_t entries = static_cast<std::size_t>(renumbering.oldCount()) + 2;
    if (entry->restoring.empty() && tableUsed + 2 * entries <= tableBytes) {
      tableUsed += 2 * entries;
      first_[slot] = static_cast<uint32_t>(table_.size());
      beyond_[slot] = static_cast<uint16_t>(entries - 1);
      tabled_[slot] = 0xFFFF;
      for (std::size_t p = 0; p + 1 < entries; ++p) {
        table_.push_back(static_cast<uint16_t>(renumbering.Map(static_cast<int16_t>(p))));
      }
      table_.push_back(static_cast<uint16_t>(renumbering.newCount()));
      continue;
    }
    Untabled& other = others_.emplace_back(Untabled{slot, &renumbering, nullptr, false});
    if (!entry->restoring.empty()) {
      if (std::optional<PointerRestore> restore = DecodeRestoreStep(entry->restoring)) {
        other.restore = std::make_unique<const PointerRestore>(std::move(*restore));
      }
      other.leaveAlone = !other.restore;
    }
  }
}

WindowRenumbering::WindowRenumbering() = default;
WindowRenumbering::WindowRenumbering(WindowRenumbering&&) noexcept = default;
WindowRenumbering& WindowRenumbering::operator=(WindowRenumbering&&) noexcept = default;
WindowRenumbering::~WindowRenumbering() = default;

namespace {

struct Slots {
  const uint16_t* table;
  const uint32_t* first;
  const uint16_t* beyond;
  const uint16_t* tabled;
};

// The N pointers of the window from slot on. Every pointer goes the same way,
// without a branch on its value: a fair share of them are 0, which stays. A
// negative pointer, as unsigned, lies beyond every table; it stays as well,
// whatever the table gives for it.
template <std::size_t N>
void RenumberSlots(const Slots& slots, std::size_t slot, const uint8_t* old, const uint8_t* found, uint8_t* now) {
  std::array<uint32_t, N> at;
  for (std::size_t lane = 0; lane < N; ++lane) {
    const auto before = LoadLittleEndian<uint16_t>(old + 2 * (slot + lane));
    const uint16_t beyond = slots.beyond[slot + lane];
    at[lane] = slots.first[slot + lane] + (before < beyond ? before : beyond);
  }
  std::array<uint16_t, N> mapped;
  LookUp(slots.table, at, mapped, std::make_index_sequence<N>());
  std::array<uint16_t, N> renumbered;
  for (std::size_t lane = 0; lane < N; ++lane) {
    const auto before = LoadLittleEndian<uint16_t>(old + 2 * (slot + lane));
    const auto holds = LoadLittleEndian<uint16_t>(found + 2 * (slot + lane));
    // All ones where the board is tabled and the pointer still holds its old, not negative, value.
    const auto kept = static_cast<uint16_t>(-static_cast<int>((holds == before) & (static_cast<int16_t>(before) >= 0)) &
                                            slots.tabled[slot + lane]);
    renumbered[lane] = static_cast<uint16_t>((mapped[lane] & kept) | (holds & ~kept));
  }
  std::memcpy(now + 2 * slot, renumbered.data(), 2 * N);
}

}  // namespace

void WindowRenumbering::Apply(std::size_t user, const uint8_t* old, const uint8_t* found, uint8_t* now) const {
  const Slots slots{table_.data(), first_.data(), beyond_.data(), tabled_.data()};
  const std::size_t count = slots_;  // a local, which the writes to now cannot change
  std::size_t slot = 0;
  for (; slot + kLanes <= count; slot += kLanes) RenumberSlots<kLanes>(slots, slot, old, found, now);
  for (; slot < count; ++slot) RenumberSlots<1>(slots, slot, old, found, now);
  for (const Untabled& other : others_) {
    const auto before = LoadLittleEndian<uint16_t>(old + 2 * other.slot);
    if (LoadLittleEndian<uint16_t>(found + 2 * other.slot) != before) continue;
    StoreLittleEndian(now + 2 * other.slot, 2, static_cast<uint16_t>(other(user, static_cast<int16_t>(before))));
  }
}

}  // namespace tidemark
