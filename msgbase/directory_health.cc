// Looking over a board directory without changing it.
#include "msgbase/directory_health.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/error_words.h"
#include "dos/dos_names.h"
#include "dos/numbers.h"
#include "dos/visible_text.h"
#include "msgbase/board_files.h"
#include "msgbase/directory_lock.h"
#include "msgbase/last_read_progress.h"
#include "msgbase/msg_header.h"
#include "msgbase/pack_journal.h"
#include "msgbase/user_file.h"

namespace tidemark {
namespace {

std::string NumberList(const std::vector<int32_t>& numbers) {
  std::string text;
  for (int32_t number : numbers) text += (text.empty() ? "" : ", ") + Decimal(number);
  return text;
}

// The directory as one listing taken under its lock shows it: the board files
// by board number, as a search for MDATA.* and the like finds them, and which
// names are there at all. A run that makes a journal or a record holds the
// lock exclusively, so a name the listing lacks is missing from the file
// system itself and needs no look of its own.
// Boards by number, a bit each: a listing has one or two files of every board.
using BoardSet = std::bitset<kHighestBoardNumber + 1>;

std::vector<int16_t> InOrder(const BoardSet& boards) {
  std::vector<int16_t> numbers;
  numbers.reserve(boards.count());
  for (int16_t board = 0; board <= kHighestBoardNumber; ++board) {
    if (boards.test(static_cast<std::size_t>(board))) numbers.push_back(board);
  }
  return numbers;
}

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  BoardSet headers;     // MDATA
  BoardSet texts;       // MBASE
  BoardSet unfinished;  // MDNEW and MBNEW, the new files of a pack
  // The size of MBASE.nnn by board (of case twins, the first listed: a pack
  // leaves such a board alone anyway).
  std::vector<std::optional<uint64_t>> textSizes = std::vector<std::optional<uint64_t>>(kHighestBoardNumber + 1);
};

// The board whose three digits end a folded name that is exactly stem + "." + digits.
std::optional<int16_t> BoardOfExactName(std::string_view folded, std::string_view stem) {
  if (folded.size() != stem.size() + 4 || !folded.starts_with(stem) || folded[stem.size()] != '.') return std::nullopt;
  int board = 0;
  for (char digit : folded.substr(stem.size() + 1)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    board = board * 10 + (digit - '0');
  }
  if (board > kHighestBoardNumber) return std::nullopt;
  return static_cast<int16_t>(board);
}

// The entry a name in the directory opens: the one spelled so, else the first
// listed that differs from it only in case, as the host resolves a name; null
// for none.
const DirectoryEntry* Lookup(const DirectoryListing& listing, std::string_view name) {
  const std::vector<DirectoryEntry>& entries = listing.entries;
  auto found =
      std::find_if(entries.begin(), entries.end(), [&](const DirectoryEntry& entry) { return entry.name == name; });
  if (found == entries.end()) {
    const std::string folded = FoldCase(name);
    found = std::find_if(entries.begin(), entries.end(), [&](const DirectoryEntry& entry) {
      return entry.name.size() == folded.size() && FoldCase(entry.name) == folded;
    });
  }
  return found == entries.end() ? nullptr : &*found;
}

bool ListsOrdinaryFile(const DirectoryListing& listing, std::string_view name) {
  const DirectoryEntry* entry = Lookup(listing, name);
  return entry && entry->ordinary;
}

// One pass over the listing instead of a search per kind of file.
void SortBoardFiles(DirectoryListing& listing) {
  std::string folded;
  for (const DirectoryEntry& entry : listing.entries) {
    if (!entry.ordinary || !FitsEightThree(entry.name)) continue;
    FoldCaseInto(entry.name, folded);
    const std::string_view base = BasePart(folded);
    BoardSet* boards = base == "MDATA" ? &listing.headers
                                : base == "MBASE" ? &listing.texts
                                : base == "MDNEW" || base == "MBNEW" ? &listing.unfinished
                                                                      : nullptr;
    if (!boards) continue;
    const int16_t board = BoardNumberOfName(folded);
    if (board >= 0 && board <= kHighestBoardNumber) boards->set(static_cast<std::size_t>(board));
    if (boards != &listing.texts) continue;
    if (const std::optional<int16_t> sized = BoardOfExactName(folded, "MBASE")) {
      std::optional<uint64_t>& size = listing.textSizes[static_cast<std::size_t>(*sized)];
      if (!size) size = entry.size;
    }
  }
}

void AddBoardFindings(const BoardHealth& health, std::string_view path, std::vector<Finding>& findings) {
  // Named only for a finding: most boards have none.
  auto add = [&](std::string what) { findings.push_back({BoardLabel(health.board, path), std::move(what)}); };
  if (!health.textFilePresent || (health.textBytes == 0 && health.messages > 0)) {
    add(health.textFilePresent ? "its text file is empty; a pack leaves the board as it is"
                               : "it has no text file; a pack leaves the board as it is");
    return;
  }
  if (!health.damagedSaved.empty()) {
    add("messages " + NumberList(health.damagedSaved) +
        " point outside the text file; a pack places them between their neighbours' texts");
  }
  if (!health.damagedDropped.empty()) {
    add("messages " + NumberList(health.damagedDropped) +
        " point outside the text file; a pack drops them as damaged beyond recall");
  }
  if (health.partialRecord) {
    add("the header file ends in a partial record (" + Decimal(health.headerBytes % kHeaderSize) + " bytes)");
  }
  if (health.strayTextBytes > 0) {
    add(Decimal(health.strayTextBytes) + " text bytes no header points into");
  }
}

// Names the program does not see (not 8.3) or leaves alone (links, case twins).
void AddNameFindings(std::string_view path, const std::vector<DirectoryEntry>& entries,
                     std::vector<Finding>& findings) {
  std::vector<const DirectoryEntry*> odd;
  for (const DirectoryEntry& entry : entries) {
    const bool seen = FitsEightThree(entry.name);
    if (seen ? entry.symlink || entry.caseTwins : entry.ordinary) odd.push_back(&entry);
  }
  std::sort(odd.begin(), odd.end(), [](const DirectoryEntry* a, const DirectoryEntry* b) { return a->name < b->name; });
  for (const DirectoryEntry* entry : odd) {
    const std::string where = std::string(path) + VisibleText(entry->name);
    if (!FitsEightThree(entry->name)) {
      findings.push_back({where, "the name does not fit 8.3; the program does not see the file"});
      continue;
    }
    if (entry->symlink) {
      findings.push_back({where, "a symbolic link; a pack leaves a board or user file behind a link as it is"});
    }
    if (entry->caseTwins) {
      findings.push_back({where, "another name here differs only in letter case; a pack leaves such a board as it is"});
    }
  }
}

// What the next run's recovery does about a pack an earlier run left half-done.
void AddRecoveryFindings(State& state, std::string_view path, const DirectoryListing& listing,
                         std::vector<Finding>& findings) {
  const JournalFound found = Lookup(listing, JournalName("")) ? ReadJournal(state, path) : JournalFound{};
  std::set<int16_t> finished;
  switch (found.kind) {
    case JournalFound::Kind::kNone:
      break;
    case JournalFound::Kind::kWhole: {
      std::string boards;
      for (const JournalEntry& entry : found.journal.boards) {
        finished.insert(entry.board);
        boards += (boards.empty() ? "" : ", ") + Decimal(entry.board);
      }
      std::string what = "an earlier run committed a pack and did not finish it; the next run finishes it for board(s) " + boards;
      // A journal whose record was made with it owes no pass once that record is gone.
      const bool passOwed = !found.journal.userFile.empty() &&
                            (!found.journal.passRecordAtCommit || ListsOrdinaryFile(listing, LastReadProgressName("")));
      if (passOwed) what += " and renumbers the last-read pointers of " + found.journal.userFile;
      findings.push_back({JournalName(path), what});
      break;
    }
    case JournalFound::Kind::kTorn:
      findings.push_back({JournalName(path), "a journal cut short; the next run removes it, the boards being as they were"});
      break;
    case JournalFound::Kind::kUnreadable:
      findings.push_back({JournalName(path), "a journal that cannot be read (" + ErrorInWords(found.failure) +
                                                  "); the next run leaves the directory as it is"});
      break;
  }
  for (int16_t board : InOrder(listing.unfinished)) {
    if (finished.count(board)) continue;
    findings.push_back({BoardLabel(board, path),
                        "new files of a pack an earlier run did not finish; the next run removes them, the board being as "
                        "it was"});
  }
  // With a committed batch the record tells its finish where the renumbering got to.
  const std::string progress = LastReadProgressName(path);
  if (found.kind != JournalFound::Kind::kWhole && ListsOrdinaryFile(listing, LastReadProgressName(""))) {
    findings.push_back({progress, "the record of a last-read renumbering whose batch is not to be finished; the "
                                  "next run removes it"});
  }
}

// The text files are taken by their size from the listing, not looked up one by one.
void CheckBoards(State& state, const DirectoryListing& listing, DirectoryHealth& health) {
  const std::string& path = health.path;
  std::map<int16_t, int64_t> counts;
  health.boards.reserve(listing.headers.count());
  for (int16_t board : InOrder(listing.headers)) {
    health.boards.push_back(CheckBoardHealth(state, path, board, listing.textSizes[static_cast<std::size_t>(board)]));
    AddBoardFindings(health.boards.back(), path, health.findings);
    counts[board] = health.boards.back().messages;
  }
  for (int16_t board : InOrder(listing.texts)) {
    if (!listing.headers.test(static_cast<std::size_t>(board))) {
      health.findings.push_back({BoardLabel(board, path), "a text file without its header file; the program does not see the board"});
    }
  }
  for (const UserFileLayout& layout : {kLumaUserFile, kFernUserFile}) {
    const UserFile users{path + layout.name, layout};
    if (!ListsOrdinaryFile(listing, layout.name)) continue;
    for (const auto& [board, userCount] : CountPointersBeyond(state, users, counts)) {
      const auto it = std::find_if(health.boards.begin(), health.boards.end(),
                                   [wanted = board](const BoardHealth& b) { return b.board == wanted; });
      it->pointersBeyond += userCount;
      health.findings.push_back({users.name, "last-read pointers of " + Decimal(userCount) + " user(s) on board #" + Decimal(board) +
                                                 " lie beyond its " + Decimal(counts[board]) + " messages"});
    }
  }
}

}  // namespace

DirectoryHealth CheckDirectoryHealth(State& state, std::string_view path) {
  DirectoryHealth health;
  health.path = path;
  LockHandle lock = 0;
  const int code = state.host.files.LockDirectoryShared(JournalName(path), kLockWaitSeconds, lock);
  if (code == dos::kPermissionDenied) {
    health.findings.push_back({health.path, "another run held the directory for " + Decimal(kLockWaitSeconds) +
                                                " seconds; not checked"});
    return health;
  }
  if (code != dos::kOk) {
    health.findings.push_back({health.path, "cannot find board directory: " + ErrorInWords(code)});
    return health;
  }
  health.checked = true;
  DirectoryListing listing;
  // A directory just locked lists; of the board files only the text files are taken by their size.
  (void)state.host.files.ListDirectory(std::string(path), "MBASE.*", listing.entries);
  SortBoardFiles(listing);
  CheckBoards(state, listing, health);
  AddNameFindings(path, listing.entries, health.findings);
  AddRecoveryFindings(state, path, listing, health.findings);
  state.host.files.UnlockDirectory(lock);
  return health;
}

}  // namespace tidemark
