// Looking over a board directory without changing it.
#include "msgbase/directory_health.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/error_words.h"
#include "dos/dos_names.h"
#include "dos/numbers.h"
#include "dos/visible_text.h"
#include "msgbase/board_files.h"
#include "msgbase/directory_lock.h"
#include "msgbase/file_search.h"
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

std::set<int16_t> BoardsOfFiles(State& state, std::string_view path, std::string_view stem) {
  std::set<int16_t> boards;
  for (const std::string& name : FindFiles(state, std::string(path) + std::string(stem) + ".*").names) {
    const int16_t board = BoardNumberOfName(name);
    if (board >= 0 && board <= kHighestBoardNumber) boards.insert(board);
  }
  return boards;
}

void AddBoardFindings(const BoardHealth& health, std::string_view path, std::vector<Finding>& findings) {
  const std::string where = BoardLabel(health.board, path);
  if (!health.textFilePresent || (health.textBytes == 0 && health.messages > 0)) {
    findings.push_back({where, health.textFilePresent ? "its text file is empty; a pack leaves the board as it is"
                                                      : "it has no text file; a pack leaves the board as it is"});
    return;
  }
  if (!health.damagedSaved.empty()) {
    findings.push_back({where, "messages " + NumberList(health.damagedSaved) +
                                   " point outside the text file; a pack places them between their neighbours' texts"});
  }
  if (!health.damagedDropped.empty()) {
    findings.push_back({where, "messages " + NumberList(health.damagedDropped) +
                                   " point outside the text file; a pack drops them as damaged beyond recall"});
  }
  if (health.partialRecord) {
    findings.push_back({where, "the header file ends in a partial record (" + Decimal(health.headerBytes % kHeaderSize) +
                                   " bytes)"});
  }
  if (health.strayTextBytes > 0) {
    findings.push_back({where, Decimal(health.strayTextBytes) + " text bytes no header points into"});
  }
}

// Names the program does not see (not 8.3) or leaves alone (links, case twins).
void AddNameFindings(std::string_view path, std::vector<DirectoryEntry> entries, std::vector<Finding>& findings) {
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  for (const DirectoryEntry& entry : entries) {
    const std::string where = std::string(path) + VisibleText(entry.name);
    if (!FitsEightThree(entry.name)) {
      if (entry.ordinary) findings.push_back({where, "the name does not fit 8.3; the program does not see the file"});
      continue;
    }
    if (entry.symlink) {
      findings.push_back({where, "a symbolic link; a pack leaves a board or user file behind a link as it is"});
    }
    if (entry.caseTwins) {
      findings.push_back({where, "another name here differs only in letter case; a pack leaves such a board as it is"});
    }
  }
}

// What the next run's recovery does about a pack an earlier run left half-done.
void AddRecoveryFindings(State& state, std::string_view path, std::vector<Finding>& findings) {
  const JournalFound found = ReadJournal(state, path);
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
      if (!found.journal.userFile.empty()) what += " and renumbers the last-read pointers of " + found.journal.userFile;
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
  std::set<int16_t> unfinished = BoardsOfFiles(state, path, "MDNEW");
  unfinished.merge(BoardsOfFiles(state, path, "MBNEW"));
  for (int16_t board : unfinished) {
    if (finished.count(board)) continue;
    findings.push_back({BoardLabel(board, path),
                        "new files of a pack an earlier run did not finish; the next run removes them, the board being as "
                        "it was"});
  }
  // With a committed batch the record tells its finish where the renumbering got to.
  const std::string progress = LastReadProgressName(path);
  if (found.kind != JournalFound::Kind::kWhole && FindFileSize(state, progress)) {
    findings.push_back({progress, "the record of a last-read renumbering whose batch is not to be finished; the "
                                  "next run removes it"});
  }
}

// The sizes of the listing's ordinary files by case-folded name (of case twins,
// the first listed: a pack leaves such a board alone anyway).
std::map<std::string, uint64_t> ListedSizes(const std::vector<DirectoryEntry>& entries) {
  std::map<std::string, uint64_t> sizes;
  for (const DirectoryEntry& entry : entries) {
    if (entry.ordinary) sizes.emplace(FoldCase(entry.name), entry.size);
  }
  return sizes;
}

// The text files are taken by their size from the listing, not looked up one by one.
void CheckBoards(State& state, const std::vector<DirectoryEntry>& entries, DirectoryHealth& health) {
  const std::string& path = health.path;
  const std::set<int16_t> boards = BoardsOfFiles(state, path, "MDATA");
  const std::map<std::string, uint64_t> sizes = ListedSizes(entries);
  std::map<int16_t, int64_t> counts;
  for (int16_t board : boards) {
    const auto text = sizes.find("MBASE." + BoardSuffix(board));
    const std::optional<uint64_t> textSize = text == sizes.end() ? std::nullopt : std::optional<uint64_t>(text->second);
    health.boards.push_back(CheckBoardHealth(state, path, board, textSize));
    AddBoardFindings(health.boards.back(), path, health.findings);
    counts[board] = health.boards.back().messages;
  }
  for (int16_t board : BoardsOfFiles(state, path, "MBASE")) {
    if (!boards.count(board)) {
      health.findings.push_back({BoardLabel(board, path), "a text file without its header file; the program does not see the board"});
    }
  }
  for (const UserFileLayout& layout : {kLumaUserFile, kFernUserFile}) {
    const UserFile users{path + layout.name, layout};
    if (!FindFileSize(state, users.name)) continue;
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
  std::vector<DirectoryEntry> entries;
  (void)state.host.files.ListDirectory(std::string(path), entries);  // a directory just locked lists
  CheckBoards(state, entries, health);
  AddNameFindings(path, std::move(entries), health.findings);
  AddRecoveryFindings(state, path, health.findings);
  state.host.files.UnlockDirectory(lock);
  return health;
}

}  // namespace tidemark
