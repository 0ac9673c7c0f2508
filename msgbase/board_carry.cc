// Carrying posts the board system appended during the swap into the new board.
#include "msgbase/board_carry.h"

#include <limits>
#include <optional>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "msgbase/msg_header.h"
#include "msgbase/swap_step.h"

namespace tidemark {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// The bytes the board system added to one former file, and where that file's
// new counterpart stands: the added bytes still owed, or already there.
struct Added {
  uint64_t from = 0;   // the former file's length, where the added bytes begin
  uint64_t count = 0;  // how many
  bool owed = false;   // not yet in the new file
};

// Nothing when the file changed in some way other than growing at its end
// while the new file kept what the pack wrote (or took exactly this much on).
std::optional<Added> AddedTo(State& state, const SwapFile& file) {
  const std::optional<FileStat> backup = StatIfPresent(state, file.backup);
  const std::optional<FileStat> live = StatIfPresent(state, file.live);
  if (!backup || !live || !IsFormer(WhatIs(backup, file)) || !IsWritten(WhatIs(live, file))) return std::nullopt;
  if (backup->size < file.former.size) return std::nullopt;
  Added added{file.former.size, backup->size - file.former.size, false};
  if (live->size == file.written.size) {
    added.owed = added.count > 0;
  } else if (live->size != file.written.size + added.count) {
    return std::nullopt;
  }
  return added;
}

// The records the board system appended, their texts moved to follow the new texts.
std::optional<std::vector<MsgHeader>> MovedRecords(State& state, const SwapFile& headers, const Added& records,
                                                   const Added& texts, uint64_t newTextLength) {
  if (records.from % kHeaderSize != 0 || records.count % kHeaderSize != 0) return std::nullopt;
  if (newTextLength + texts.count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  RecordFile file(state, kHeaderSize);
  EndRunOnFailure(state, file.Open(headers.backup, OpenMode::kRead), {"open", headers.backup});
  std::vector<MsgHeader> moved(records.count / kHeaderSize);
  const int64_t first = static_cast<int64_t>(records.from / kHeaderSize) + 1;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    MsgHeader& header = moved[i];
    file.Read(first + static_cast<int64_t>(i), header.bytes.data());
    // A text position counts from 1; a record whose text is not among the added bytes is no post.
    const int64_t start = header.textStart();
    if (start <= static_cast<int64_t>(texts.from) || header.textLength() < 0 ||
        static_cast<uint64_t>(start - 1) + static_cast<uint64_t>(header.textLength()) > texts.from + texts.count) {
      return std::nullopt;
    }
    header.setTextStart(static_cast<int32_t>(start - static_cast<int64_t>(texts.from) +
                                             static_cast<int64_t>(newTextLength)));
  }
  file.Close();
  return moved;
}

void AppendBytes(State& state, const SwapFile& texts, const Added& added) {
  File from(state);
  File to(state);
  EndRunOnFailure(state, from.Open(texts.backup, OpenMode::kRead), {"open", texts.backup});
  EndRunOnFailure(state, to.Open(texts.live, OpenMode::kReadWrite), {"open", texts.live});
  for (uint64_t done = 0; done < added.count;) {
    const std::string_view chunk = from.View(added.from + done, static_cast<std::size_t>(std::min<uint64_t>(kChunk, added.count - done)));
    if (chunk.empty()) throw FatalError(dos::kInputPastEnd, state.location, {"read", texts.backup});
    to.Append(chunk.data(), chunk.size());
    done += chunk.size();
  }
  to.Sync();
  to.Close();
  from.Close();
}

}  // namespace

Carry CarryPostsIntoBoard(State& state, std::string_view path, const JournalEntry& entry) {
  const std::vector<SwapFile> files = SwapFilesOf(path, entry);
  const SwapFile& headers = files[0];
  const SwapFile& texts = files[1];
  const std::optional<FileStat> headerBackup = StatIfPresent(state, headers.backup);
  const std::optional<FileStat> textBackup = StatIfPresent(state, texts.backup);
  if (WhatIs(headerBackup, headers) == Held::kFormer && WhatIs(textBackup, texts) == Held::kFormer) {
    return Carry::kNothing;
  }
  const std::optional<Added> records = AddedTo(state, headers);
  const std::optional<Added> added = AddedTo(state, texts);
  // Only a post is carried: records added, and texts added for them.
  if (!records || !added || records->count == 0) return Carry::kNotAnAppend;
  const auto moved = MovedRecords(state, headers, *records, *added, texts.written.size);
  if (!moved) return Carry::kNotAnAppend;
  // Texts first: a record is never there before its text.
  if (added->owed) AppendBytes(state, texts, *added);
  if (records->owed) {
    RecordFile file(state, kHeaderSize);
    EndRunOnFailure(state, file.Open(headers.live, OpenMode::kReadWrite), {"open", headers.live});
    const int64_t first = static_cast<int64_t>(headers.written.size / kHeaderSize) + 1;
    for (std::size_t i = 0; i < moved->size(); ++i) file.Write(first + static_cast<int64_t>(i), (*moved)[i].bytes.data());
    file.file().Sync();
    file.Close();
  }
  return Carry::kCarried;
}

}  // namespace tidemark
