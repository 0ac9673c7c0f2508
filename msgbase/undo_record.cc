// The undo record of a board and the pointer mapping of a restore.
#include "msgbase/undo_record.h"

#include <algorithm>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"

namespace tidemark {
namespace {

constexpr std::string_view kMagic = "TMU1";

void AppendPointers(std::string& out, const std::vector<int16_t>& pointers) {
  for (int16_t pointer : pointers) AppendLittleEndian(out, 2, static_cast<uint16_t>(pointer));
}

bool TakePointers(std::string_view& in, std::size_t count, std::vector<int16_t>& pointers) {
  if (in.size() / 2 < count) return false;
  pointers.resize(count);
  for (int16_t& pointer : pointers) {
    uint64_t value = 0;
    (void)TakeLittleEndian(in, 2, value);
    pointer = static_cast<int16_t>(value);
  }
  return true;
}

bool TakeRenumbering(std::string_view& in, Renumbering& renumbering) {
  auto read = Renumbering::ReadFrom(in);
  if (!read) return false;
  renumbering = std::move(*read);
  return true;
}

// The body followed by its checksum, and the body of such bytes.
std::string Sealed(std::string body) {
  AppendLittleEndian(body, 4, Crc32(body));
  return body;
}
std::optional<std::string_view> Unsealed(std::string_view bytes, std::string_view magic) {
  if (bytes.size() < magic.size() + 4 || !bytes.starts_with(magic)) return std::nullopt;
  std::string_view tail = bytes.substr(bytes.size() - 4);
  uint64_t crc = 0;
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  if (!TakeLittleEndian(tail, 4, crc) || crc != Crc32(body)) return std::nullopt;
  return body.substr(magic.size());
}

}  // namespace

std::string UndoRecord::EncodeHead(std::size_t users) const {
  std::string out(kMagic);
  AppendLittleEndian(out, 2, static_cast<uint16_t>(board));
  for (const FileFacts* facts : {&formerHeader, &formerText, &liveHeader, &liveText}) AppendFacts(out, *facts);
  kept.AppendTo(out);
  placed.AppendTo(out);
  marked.AppendTo(out);
  AppendLittleEndian(out, 4, userRecordLength);
  AppendLittleEndian(out, 4, users);
  out.push_back(swappedPointers.empty() ? 0 : 1);
  return out;
}

std::string UndoRecord::EncodeTo() const {
  std::string out = EncodeHead(formerPointers.size());
  AppendPointers(out, formerPointers);
  AppendPointers(out, swappedPointers);
  return Sealed(std::move(out));
}

std::optional<UndoRecord> DecodeUndoRecord(std::string_view bytes) {
  std::optional<std::string_view> body = Unsealed(bytes, kMagic);
  if (!body) return std::nullopt;
  std::string_view in = *body;
  UndoRecord record;
  uint64_t board = 0;
  uint64_t recordLength = 0;
  uint64_t users = 0;
  uint64_t swapped = 0;
  if (!TakeLittleEndian(in, 2, board) || !TakeFacts(in, record.formerHeader) || !TakeFacts(in, record.formerText) ||
      !TakeFacts(in, record.liveHeader) || !TakeFacts(in, record.liveText) || !TakeRenumbering(in, record.kept) ||
      !TakeRenumbering(in, record.placed) || !TakeRenumbering(in, record.marked) ||
      !TakeLittleEndian(in, 4, recordLength) || !TakeLittleEndian(in, 4, users) ||
      !TakeLittleEndian(in, 1, swapped) || swapped > 1 || !TakePointers(in, users, record.formerPointers) ||
      (swapped == 1 && !TakePointers(in, users, record.swappedPointers)) || !in.empty()) {
    return std::nullopt;
  }
  // The j-th kept former record is the j-th placed live one.
  if (record.kept.newCount() != record.placed.newCount() || record.marked.oldCount() > record.kept.oldCount()) {
    return std::nullopt;
  }
  record.board = static_cast<int16_t>(board);
  record.userRecordLength = static_cast<uint32_t>(recordLength);
  return record;
}

void WriteNewUndoRecord(State& state, std::string_view path, const UndoRecord& record, bool sync) {
  const std::string name = NewUndoRecordName(path, record.board);
  const std::string bytes = record.EncodeTo();
  File file(state);
  EndRunOnFailure(state, file.Open(name, OpenMode::kCreateNew), {"open", name});
  file.WriteAt(0, bytes.data(), bytes.size());
  if (sync) file.Sync();
  file.Close();
}

UndoRecordFile ReadUndoRecord(State& state, std::string_view path, int16_t board) {
  const std::string name = UndoRecordName(path, board);
  UndoRecordFile found;
  found.present = StatIfPresent(state, name).has_value();
  if (!found.present) return found;
  File file(state);
  if (file.Open(name, OpenMode::kRead) != dos::kOk) return found;
  std::string bytes(file.Length(), '\0');
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  file.Close();
  found.record = DecodeUndoRecord(bytes);
  return found;
}

PointerRestore::PointerRestore(const UndoRecord& record, int16_t liveCount)
    : record_(record), liveCount_(std::max(liveCount, record.placed.oldCount())) {
  const int16_t formerCount = record_.kept.oldCount();
  const int16_t liveAtSwap = record_.placed.oldCount();
  restoredCount_ = static_cast<int16_t>(formerCount + (liveCount_ - liveAtSwap));
  swapped_ = record_.swappedPointers;
  if (swapped_.empty()) {
    // A pack renumbered the pointers only when its count changed.
    for (int16_t former : record_.formerPointers) {
      swapped_.push_back(record_.kept.ChangesNumbers() ? record_.kept.Map(former) : former);
    }
  }
  formerOf_.assign(static_cast<std::size_t>(liveAtSwap) + 1, 0);
  int16_t former = 0;
  for (int16_t live = 1; live <= liveAtSwap; ++live) {
    if (record_.placed.Kept(live)) {
      do ++former;
      while (former < formerCount && !record_.kept.Kept(former));
    }
    formerOf_[static_cast<std::size_t>(live)] = record_.placed.Kept(live) ? former : formerOf_[live - 1u];
  }
}

int16_t PointerRestore::operator()(std::size_t user, int16_t pointer) const {
  if (user < swapped_.size() && pointer == swapped_[user]) return record_.formerPointers[user];
  if (pointer <= 0) return pointer;
  if (static_cast<std::size_t>(pointer) < formerOf_.size()) return formerOf_[static_cast<std::size_t>(pointer)];
  if (pointer > liveCount_) return restoredCount_;
  return static_cast<int16_t>(record_.kept.oldCount() + (pointer - record_.placed.oldCount()));
}

std::string EncodeRestoreStep(const PointerRestore& restore) {
  std::string out = restore.record().EncodeTo();
  AppendLittleEndian(out, 2, static_cast<uint16_t>(restore.liveCount()));
  return out;
}

std::optional<PointerRestore> DecodeRestoreStep(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  std::string_view tail = bytes.substr(bytes.size() - 2);
  uint64_t liveCount = 0;
  (void)TakeLittleEndian(tail, 2, liveCount);
  std::optional<UndoRecord> record = DecodeUndoRecord(bytes.substr(0, bytes.size() - 2));
  if (!record) return std::nullopt;
  return PointerRestore(*record, static_cast<int16_t>(liveCount));
}

}  // namespace tidemark
