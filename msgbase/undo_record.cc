// The undo record of a board and the pointer mapping of a restore.
#include "msgbase/undo_record.h"

#include <algorithm>
#include <utility>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"

namespace tidemark {
namespace {

// EncodeHead puts these bytes first; Unsealed demands them and strips them off. The checksum
// covers them as well.
constexpr std::string_view kMagic = "TMU2";

// A number of the kept pointers in the form KeptPointerEncoder puts it.
bool TakeCompact(std::string_view& in, uint32_t limit, uint32_t& value) {
  // Five groups of seven bits can reach 35 bits, so the sum is held in 64 and compared with the
  // limit before it is narrowed. For 300 the bytes are 0xAC 0x02: 44, then 2 << 7 = 256. Input
  // that runs out, or a fifth byte with its top bit set, fails.
  uint64_t taken = 0;
  for (int shift = 0; !in.empty() && shift < 35; shift += 7) {
    const auto byte = static_cast<uint8_t>(in.front());
    in.remove_prefix(1);
    taken |= uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) {
      if (taken > limit) return false;
      value = static_cast<uint32_t>(taken);
      return true;
    }
  }
  return false;
}

// A negative pointer is stored as its unsigned 16-bit pattern: -1 arrives as 0xffff and the casts
// turn it back.
bool TakePointer(std::string_view& in, int16_t& pointer) {
  uint32_t value = 0;
  if (!TakeCompact(in, 0xffff, value)) return false;
  pointer = static_cast<int16_t>(static_cast<uint16_t>(value));
  return true;
}

// The kept pointers up to the end of the body: each user after the one before and among the record's users.
bool TakeKeptPointers(std::string_view& in, UndoRecord& record) {
  // No count is stored, so entries are read until the input is empty and trailing bytes that form
  // no entry fail the record. The record's users, swapStored and kept must be set beforehand,
  // since the limits and the derived swapped values come from them.
  for (uint32_t nextUser = 0; !in.empty();) {
    KeptPointer pointer;
    uint32_t gap = 0;
    // The first test keeps users - 1 - nextUser from wrapping. With 10 users and nextUser at 4,
    // the gap may be at most 5, which gives user 9.
    if (nextUser >= record.users || !TakeCompact(in, record.users - 1 - nextUser, gap) ||
        !TakePointer(in, pointer.former) || (record.swapStored && !TakePointer(in, pointer.swapped))) {
      return false;
    }
    pointer.user = nextUser + gap;
    if (!record.swapStored) pointer.swapped = record.Swapped(pointer.former);
    record.keptPointers.push_back(pointer);
    nextUser = pointer.user + 1;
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
  // The length is tested first so that size() - 4 cannot wrap on short input.
  if (bytes.size() < magic.size() + 4 || !bytes.starts_with(magic)) return std::nullopt;
  std::string_view tail = bytes.substr(bytes.size() - 4);
  uint64_t crc = 0;
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  if (!TakeLittleEndian(tail, 4, crc) || crc != Crc32(body)) return std::nullopt;
  return body.substr(magic.size());
}

}  // namespace

// Example: of five former records 2 and 4 were dropped, so 1, 3 and 5 became live 1 to 3, all
// placed. Live 2 is the second placed record, and the second kept former one is 3, so the result
// is 3. Live 4 lies beyond and gives nothing.
std::optional<int16_t> UndoRecord::FormerOf(int16_t live) const {
  if (live <= 0) return live;
  if (live > placed.oldCount()) return std::nullopt;
  // The placed live records up to this one are the kept former ones up to its former one.
  return kept.Inverse(placed.Map(live));
}

// Put may write past the bytes that count, so it works in a local buffer of full size and only the
// part up to its returned end is appended.
void KeptPointerEncoder::Append(std::string& out, const KeptPointer& pointer) {
  char bytes[kMostBytes];
  out.append(bytes, Put(bytes, pointer));
}

// The order and widths here are the format: DecodeUndoRecord takes the same fields in the same
// sequence, so both must change together.
std::string UndoRecord::EncodeHead() const {
  std::string out(kMagic);
  AppendLittleEndian(out, 2, static_cast<uint16_t>(board));
  for (const FileFacts* facts : {&formerHeader, &formerText, &liveHeader, &liveText}) AppendFacts(out, *facts);
  kept.AppendTo(out);
  placed.AppendTo(out);
  marked.AppendTo(out);
  AppendLittleEndian(out, 4, userRecordLength);
  AppendLittleEndian(out, 4, users);
  out.push_back(swapStored ? 1 : 0);
  return out;
}

std::string UndoRecord::EncodeTo() const {
  std::string out = EncodeHead();
  // One encoder serves the whole list because it carries the next possible user from entry to
  // entry. The list must ascend: user 5 after user 7 would give the gap 5 - 8, which wraps to a
  // huge number that decoding refuses.
  KeptPointerEncoder encoder(swapStored);
  for (const KeptPointer& pointer : keptPointers) encoder.Append(out, pointer);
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
  uint64_t swapStored = 0;
  if (!TakeLittleEndian(in, 2, board) || !TakeFacts(in, record.formerHeader) || !TakeFacts(in, record.formerText) ||
      !TakeFacts(in, record.liveHeader) || !TakeFacts(in, record.liveText) || !TakeRenumbering(in, record.kept) ||
      !TakeRenumbering(in, record.placed) || !TakeRenumbering(in, record.marked) ||
      !TakeLittleEndian(in, 4, recordLength) || !TakeLittleEndian(in, 4, users) ||
      !TakeLittleEndian(in, 1, swapStored) || swapStored > 1) {
    return std::nullopt;
  }
  // Both are needed by TakeKeptPointers below, so they are set before the kept pointers are read.
  record.users = static_cast<uint32_t>(users);
  record.swapStored = swapStored == 1;
  // The j-th kept former record is the j-th placed live one.
  if (record.kept.newCount() != record.placed.newCount() || record.marked.oldCount() > record.kept.oldCount() ||
      !TakeKeptPointers(in, record)) {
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

// Three outcomes: no file leaves present false; a file that cannot be opened or decoded is present
// without a record; otherwise both are set.
UndoRecordFile ReadUndoRecord(State& state, std::string_view path, int16_t board) {
  const std::string name = UndoRecordName(path, board);
  UndoRecordFile found;
  found.present = StatIfPresent(state, name).has_value();
  if (!found.present) return found;
  File file(state);
  if (file.Open(name, OpenMode::kRead) != dos::kOk) return found;
  std::string bytes(file.Length(), '\0');
  // A read that returns less than the length leaves only the bytes it got, so the checksum is not
  // computed over the zero filling.
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  file.Close();
  found.record = DecodeUndoRecord(bytes);
  return found;
}

// The live count is raised to at least the count at the swap, so the number of added records is
// never negative. It reads record_, as the parameter has been moved from by then.
PointerRestore::PointerRestore(UndoRecord record, int16_t liveCount)
    : record_(std::move(record)), liveCount_(std::max(liveCount, record_.placed.oldCount())) {
  // With five former records, three live ones after the swap and four now, the restored board has
  // 5 + (4 - 3) = 6.
  restoredCount_ = static_cast<int16_t>(record_.kept.oldCount() + (liveCount_ - record_.placed.oldCount()));
}

int16_t PointerRestore::operator()(std::size_t user, int16_t pointer) const {
  const std::vector<KeptPointer>& keptPointers = record_.keptPointers;
  // The binary search relies on keptPointers ascending by user. The kept value counts only while
  // the pointer still equals what the swap made of it; otherwise the user has moved on and the
  // pointer is mapped by its message.
  const auto kept = std::ranges::lower_bound(keptPointers, user, {}, &KeptPointer::user);
  if (kept != keptPointers.end() && kept->user == user && pointer == kept->swapped) return kept->former;
  if (const std::optional<int16_t> former = record_.FormerOf(pointer)) return *former;
  // What gets here lies beyond the records of the swap. In the example of six restored records,
  // pointer 4 becomes 5 + (4 - 3) = 6, and pointer 9, past the four live records, is held to 6 as
  // well.
  if (pointer > liveCount_) return restoredCount_;
  return static_cast<int16_t>(record_.kept.oldCount() + (pointer - record_.placed.oldCount()));
}

std::string EncodeRestoreStep(const PointerRestore& restore) {
  std::string out = restore.record().EncodeTo();
  // The count follows the record's checksum, so decoding has to cut off these two bytes before it
  // checks the record.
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
  return PointerRestore(std::move(*record), static_cast<int16_t>(liveCount));
}

}  // namespace tidemark
