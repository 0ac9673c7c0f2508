// Where one file of a board stands in its swap.
#include "msgbase/swap_step.h"

#include "msgbase/board_files.h"

namespace tidemark {

std::vector<SwapFile> SwapFilesOf(std::string_view path, const JournalEntry& entry) {
  return {
      {HeaderFileName(path, entry.board), HeaderBackupName(path, entry.board), NewHeaderName(path, entry.board),
       HeaderAsideName(path, entry.board), entry.formerHeader, entry.newHeader},
      {TextFileName(path, entry.board), TextBackupName(path, entry.board), NewTextName(path, entry.board),
       TextAsideName(path, entry.board), entry.formerText, entry.newText},
  };
}

Held WhatIs(const std::optional<FileStat>& stat, const SwapFile& file) {
  if (!stat) return Held::kNothing;
  const FileFacts facts = FactsOf(*stat);
  // The identity tells the file; the rest tells whether it was written to since.
  if (facts.identity == file.former.identity) return facts == file.former ? Held::kFormer : Held::kFormerChanged;
  if (facts.identity == file.written.identity) return facts == file.written ? Held::kWritten : Held::kWrittenChanged;
  return Held::kOther;
}

SwapLook Classify(Held live, Held backup, Held fresh) {
  SwapLook look{live, backup, fresh, Step::kUnknown};
  if (fresh == Held::kNothing) {
    if (IsFormer(live)) look.step = Step::kUntouched;
    if (IsWritten(live)) look.step = Step::kSwapped;
  } else if (fresh == Held::kWritten) {
    if (IsFormer(live)) look.step = IsFormer(backup) ? Step::kLinked : Step::kToBackUp;
    if (live == Held::kNothing && IsFormer(backup)) look.step = Step::kMovedAside;
    if (live == Held::kOther && IsFormer(backup)) look.step = Step::kLiveNameTaken;
  } else if (fresh == Held::kWrittenChanged) {
    // Only a power loss before the swap began cuts a new file short.
    if (IsFormer(live) && !IsFormer(backup)) look.step = Step::kNotWhole;
  }
  return look;
}

}  // namespace tidemark
