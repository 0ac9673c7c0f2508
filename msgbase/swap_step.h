// Where one file of a board stands in its swap, told by the names present and
// the facts the journal recorded, never by a guess: the former live file goes
// to its backup name (a hard link, or a rename where the file system makes no
// links), then the new file takes the live name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "msgbase/pack_journal.h"

namespace tidemark {

// The three names one file of a board goes by during a swap, and the files the journal knows.
struct SwapFile {
  std::string live;
  std::string backup;
  std::string fresh;
  std::string aside;  // for a file of the board system's that would stand in the way
  FileFacts former;   // the live file as the pack read it
  FileFacts written;  // the new file as the pack wrote it
};
// The header file, then the text file.
std::vector<SwapFile> SwapFilesOf(std::string_view path, const JournalEntry& entry);

// What a name holds.
enum class Held {
  kNothing,
  kFormer,         // the former live file as the pack read it
  kFormerChanged,  // the former live file, written to since (the board system)
  kWritten,        // the new file
  kWrittenChanged, // the new file, written to since it took the live name
  kOther,          // a file the journal does not know
};
Held WhatIs(const std::optional<FileStat>& stat, const SwapFile& file);
inline bool IsFormer(Held held) { return held == Held::kFormer || held == Held::kFormerChanged; }
inline bool IsWritten(Held held) { return held == Held::kWritten || held == Held::kWrittenChanged; }

enum class Step {
  kUntouched,       // the former file under the live name, no new file: never swapped, or put back
  kToBackUp,        // the former file still has only the live name
  kLinked,          // the former file has the live and the backup name; the new file waits
  kMovedAside,      // the former file has the backup name only, the live name is free (rename order)
  kLiveNameTaken,   // as kMovedAside, but the board system made a file under the live name meanwhile
  kSwapped,         // the new file under the live name, the former under the backup name (or gone)
  kNotWhole,        // as kToBackUp, but the new file is not as the pack wrote it: a batch whose commit did
                    // not reach stable storage whole, before any swap step; anywhere else, as kUnknown
  kUnknown,         // none of these: nothing may be decided
};

// What one look at a file's three names found.
struct SwapLook {
  Held live = Held::kNothing;
  Held backup = Held::kNothing;
  Held fresh = Held::kNothing;
  Step step = Step::kUnknown;
};
SwapLook Classify(Held live, Held backup, Held fresh);

}  // namespace tidemark
