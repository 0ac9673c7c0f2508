// The commit record of a batch of packs in one board directory. It is written
// and synced once every new file of the batch is on stable storage, and
// removed once the batch is swapped in and the user file renumbered: while it
// is there, the next run finishes the batch; without it, the next run throws
// away whatever new files a cut-short pack left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/renumbering.h"

namespace tidemark {

// What tells one file from another and a changed file from itself.
struct FileFacts {
  uint64_t size = 0;
  int64_t modified = 0;
  uint64_t identity = 0;
  bool operator==(const FileFacts&) const = default;
};
FileFacts FactsOf(const FileStat& stat);
// The facts as the program's own files store them; TakeFacts consumes them from the front.
void AppendFacts(std::string& out, const FileFacts& facts);
bool TakeFacts(std::string_view& in, FileFacts& facts);

struct JournalEntry {
  int16_t board = 0;
  FileFacts formerHeader;  // the live files as the pack read them
  FileFacts formerText;
  FileFacts newHeader;     // the new files as the pack wrote them
  FileFacts newText;
  Renumbering renumbering;
  // A new undo record goes in as the board's undo record once the board is
  // swapped in; without one, the record of the backups the swap replaced goes.
  bool undoRecord = false;
  // A restore: what maps the last-read pointers back, as EncodeRestoreStep
  // gives it; empty for a pack.
  std::string restoring = {};
};

struct PackJournal {
  std::vector<JournalEntry> boards;
  // The user file whose last-read pointers the batch still owes, its identity
  // and its size as the batch was committed: the pass renumbers only the
  // records it held then, and a file of another identity or shorter is not
  // the one. Empty when none is owed.
  std::string userFile;
  uint64_t userFileIdentity = 0;
  uint64_t userFileSize = 0;
  // The batch's crash record was made, empty, before the journal was synced, and goes only once
  // its pass is done: a journal that owes a pass and stands without it then owes nothing more.
  // False for a journal of an earlier layout, whose record was made only when its pass began.
  bool passRecordAtCommit = true;
};

// P + "TIDEMARK.JNL"
std::string JournalName(std::string_view path);

std::string EncodeJournal(const PackJournal& journal);
// Nothing when the bytes are not a whole journal (a write cut short).
std::optional<PackJournal> DecodeJournal(std::string_view bytes);

// Writes the journal as a new file (a journal already there ends the run rather than being
// written over), with the permissions of the first board's header file (every run that may pack
// the board can then read it), and puts it and its directory entry on stable storage.
void WriteJournal(State& state, std::string_view path, const PackJournal& journal);

// What a look for the directory's journal found.
struct JournalFound {
  enum class Kind {
    kNone,        // no journal: no batch committed
    kWhole,       // a committed batch, to be finished
    kTorn,        // cut short while it was written: nothing of its batch was swapped
    kUnreadable,  // there, but it could not be read: nothing may be decided
  };
  Kind kind = Kind::kNone;
  PackJournal journal;  // when whole
  int failure = 0;      // the code that refused the open, when unreadable
};
JournalFound ReadJournal(State& state, std::string_view path);

}  // namespace tidemark
