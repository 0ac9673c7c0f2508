// The commit record of a batch of packs.
#include "msgbase/pack_journal.h"

#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/crc32.h"
#include "dos/little_endian.h"
#include "msgbase/board_files.h"

namespace tidemark {
namespace {

// The fourth layout: the third's bytes (the new files' facts beside the former ones, and what a
// restore carries), its batch's crash record made with it. A journal of the third stays readable.
constexpr std::string_view kMagic = "TMJ4";
constexpr std::string_view kThirdMagic = "TMJ3";
// DecodeJournal cuts off kMagic.size() bytes whichever of the two it found, so both must have one
// length.
static_assert(kMagic.size() == kThirdMagic.size());

}  // namespace

// Takes 24 bytes, in the order TakeFacts reads them. The signed time goes through uint64_t and
// back, so a negative one survives.
void AppendFacts(std::string& out, const FileFacts& facts) {
  AppendLittleEndian(out, 8, facts.size);
  AppendLittleEndian(out, 8, static_cast<uint64_t>(facts.modified));
  AppendLittleEndian(out, 8, facts.identity);
}

// On false, facts may be partly filled and in partly consumed; the caller has to discard both, as
// DecodeJournal does by giving up the whole journal.
bool TakeFacts(std::string_view& in, FileFacts& facts) {
  uint64_t modified = 0;
  if (!TakeLittleEndian(in, 8, facts.size) || !TakeLittleEndian(in, 8, modified) ||
      !TakeLittleEndian(in, 8, facts.identity)) {
    return false;
  }
  facts.modified = static_cast<int64_t>(modified);
  return true;
}

FileFacts FactsOf(const FileStat& stat) { return {stat.size, stat.modified, stat.identity}; }

// No separator is added, so path must be empty or end in a backslash.
std::string JournalName(std::string_view path) { return std::string(path) + "TIDEMARK.JNL"; }

std::string EncodeJournal(const PackJournal& journal) {
  // Read back as it was written, so that its checksum still ties a crash record to it.
  std::string out(journal.passRecordAtCommit ? kMagic : kThirdMagic);
  // The order from here on is the file format: DecodeJournal reads the same fields with the same
  // widths, and a change to one needs the same change in the other.
  AppendLittleEndian(out, 4, journal.boards.size());
  for (const JournalEntry& entry : journal.boards) {
    AppendLittleEndian(out, 2, static_cast<uint16_t>(entry.board));
    AppendFacts(out, entry.formerHeader);
    AppendFacts(out, entry.formerText);
    AppendFacts(out, entry.newHeader);
    AppendFacts(out, entry.newText);
    // Needs no length in front, since it starts with its own record count: for 100 records it is 2
    // bytes and two words of 8, 18 bytes in all.
    entry.renumbering.AppendTo(out);
    out.push_back(entry.undoRecord ? 1 : 0);
    AppendLittleEndian(out, 4, entry.restoring.size());
    out += entry.restoring;
  }
  AppendLittleEndian(out, 2, journal.userFile.size());
  out += journal.userFile;
  AppendLittleEndian(out, 8, journal.userFileIdentity);
  AppendLittleEndian(out, 8, journal.userFileSize);
  // So a journal cut short or torn by a power loss is never taken for a whole one.
  AppendLittleEndian(out, 4, Crc32(out));
  return out;
}

std::optional<PackJournal> DecodeJournal(std::string_view bytes) {
  // At least a magic and a checksum must be there, or the subtractions of 4 below would wrap
  // around.
  if (bytes.size() < kMagic.size() + 4 || !(bytes.starts_with(kMagic) || bytes.starts_with(kThirdMagic))) {
    return std::nullopt;
  }
  std::string_view body = bytes.substr(0, bytes.size() - 4);
  std::string_view tail = bytes.substr(bytes.size() - 4);
  uint64_t crc = 0;
  // The checksum covers the magic too, and is compared before a count or length in the body is
  // used.
  if (!TakeLittleEndian(tail, 4, crc) || crc != Crc32(body)) return std::nullopt;

  std::string_view in = body.substr(kMagic.size());
  PackJournal journal;
  journal.passRecordAtCommit = bytes.starts_with(kMagic);
  uint64_t count = 0;
  if (!TakeLittleEndian(in, 4, count)) return std::nullopt;
  // Nothing is reserved from count. A count larger than the entries present ends in a failed read,
  // not in a huge allocation.
  for (uint64_t i = 0; i < count; ++i) {
    JournalEntry entry;
    uint64_t board = 0;
    if (!TakeLittleEndian(in, 2, board) || !TakeFacts(in, entry.formerHeader) || !TakeFacts(in, entry.formerText) ||
        !TakeFacts(in, entry.newHeader) || !TakeFacts(in, entry.newText)) {
      return std::nullopt;
    }
    entry.board = static_cast<int16_t>(board);
    auto renumbering = Renumbering::ReadFrom(in);
    if (!renumbering) return std::nullopt;
    entry.renumbering = std::move(*renumbering);
    uint64_t undoRecord = 0;
    uint64_t restoringLength = 0;
    // The flag byte must be 0 or 1, and the length is held against the bytes left before it is
    // used to cut; remove_prefix past the end would be undefined.
    if (!TakeLittleEndian(in, 1, undoRecord) || undoRecord > 1 || !TakeLittleEndian(in, 4, restoringLength) ||
        in.size() < restoringLength) {
      return std::nullopt;
    }
    entry.undoRecord = undoRecord == 1;
    entry.restoring = std::string(in.substr(0, restoringLength));
    in.remove_prefix(restoringLength);
    journal.boards.push_back(std::move(entry));
  }
  uint64_t nameLength = 0;
  if (!TakeLittleEndian(in, 2, nameLength) || in.size() < nameLength) return std::nullopt;
  journal.userFile = std::string(in.substr(0, nameLength));
  in.remove_prefix(nameLength);
  // Bytes left over mean the layout was not the one read here, so they refuse the journal as a
  // missing field does.
  if (!TakeLittleEndian(in, 8, journal.userFileIdentity) || !TakeLittleEndian(in, 8, journal.userFileSize) ||
      !in.empty()) return std::nullopt;
  return journal;
}

// The batch counts as committed once this returns, so its new files must be synced before the
// call. The contents are synced before the directory entry, and a failure at a step checked here
// ends the run.
void WriteJournal(State& state, std::string_view path, const PackJournal& journal) {
  const std::string name = JournalName(path);
  const std::string bytes = EncodeJournal(journal);
  File file(state);
  EndRunOnFailure(state, file.Open(name, OpenMode::kCreateNew), {"open", name});
  file.WriteAt(0, bytes.data(), bytes.size());
  // The permissions come from the first board's header file; a journal without boards has none to
  // copy and keeps those it was created with.
  if (!journal.boards.empty()) {
    EndRunOnFailure(state, CopyPermissions(state, HeaderFileName(path, journal.boards.front().board), name),
                    {"write", name});
  }
  file.Sync();
  file.Close();
  EndRunOnFailure(state, SyncDirectoryOf(state, name), {"write", name});
}

JournalFound ReadJournal(State& state, std::string_view path) {
  const std::string name = JournalName(path);
  JournalFound found;
  // Looked at before it is opened, so that a directory without a journal is only read.
  FileStat stat;
  const int looked = StatFile(state, name, stat);
  // Only a missing path, or a missing file that a second look confirms, counts as no journal.
  // After another failure the open is tried, and if that fails too the answer is kUnreadable, so
  // that a committed batch is not mistaken for none.
  if (looked == dos::kPathNotFound || (looked == dos::kFileNotFound && !StatIfPresent(state, name))) return found;
  File file(state);
  if (int code = file.Open(name, OpenMode::kRead)) {
    found.kind = JournalFound::Kind::kUnreadable;
    found.failure = code;
    return found;
  }
  std::string bytes(file.Length(), '\0');
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  file.Close();
  std::optional<PackJournal> journal = DecodeJournal(bytes);
  found.kind = journal ? JournalFound::Kind::kWhole : JournalFound::Kind::kTorn;
  if (journal) found.journal = std::move(*journal);
  return found;
}

}  // namespace tidemark
