// Carrying posts the board system made during the swap into the new board.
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

// Bytes the board system added: [from, from + count) of a file.
struct Source {
  std::string name;
  uint64_t from = 0;
  uint64_t count = 0;
  // Text positions (from 1) that point into these bytes.
  bool Holds(int64_t start, int64_t length) const {
    return start > static_cast<int64_t>(from) && length >= 0 &&
           static_cast<uint64_t>(start - 1) + static_cast<uint64_t>(length) <= from + count;
  }
};

// Everything one look at the board's files found.
struct CarryLook {
  std::optional<FileStat> headerBackup, textBackup, headerLive, textLive;
};

uint64_t SizeOf(State& state, const std::string& name) {
  const std::optional<FileStat> stat = StatIfPresent(state, name);
  return stat ? stat->size : 0;
}

// Where the posts' texts are, if anywhere; false when the former text file changed but did not grow.
bool FindTexts(State& state, const SwapFile& texts, const CarryLook& look, const SetAside& aside,
               std::optional<Source>& source) {
  const Held backup = WhatIs(look.textBackup, texts);
  if (IsFormer(backup) && look.textBackup->size > texts.former.size) {
    source = Source{texts.backup, texts.former.size, look.textBackup->size - texts.former.size};
  } else if (!aside.text.empty()) {
    source = Source{aside.text, 0, SizeOf(state, aside.text)};
  }
  return source || backup != Held::kFormerChanged;
}

// Where the posts' records are, and whether they are to be appended (else moved in place).
bool FindRecords(State& state, const SwapFile& headers, const CarryLook& look, const SetAside& aside,
                 std::optional<Source>& source, bool& append) {
  const Held backup = WhatIs(look.headerBackup, headers);
  append = true;
  if (IsFormer(backup) && look.headerBackup->size > headers.former.size) {
    source = Source{headers.backup, headers.former.size, look.headerBackup->size - headers.former.size};
  } else if (IsWritten(WhatIs(look.headerLive, headers)) && look.headerLive->size > headers.written.size) {
    source = Source{headers.live, headers.written.size, look.headerLive->size - headers.written.size};
    append = false;
  } else if (!aside.header.empty()) {
    source = Source{aside.header, 0, SizeOf(state, aside.header)};
  }
  return source || backup != Held::kFormerChanged;
}

std::vector<MsgHeader> ReadRecords(State& state, const Source& records) {
  RecordFile file(state, kHeaderSize);
  EndRunOnFailure(state, file.Open(records.name, OpenMode::kRead), {"open", records.name});
  std::vector<MsgHeader> read(records.count / kHeaderSize);
  const int64_t first = static_cast<int64_t>(records.from / kHeaderSize) + 1;
  for (std::size_t i = 0; i < read.size(); ++i) file.Read(first + static_cast<int64_t>(i), read[i].bytes.data());
  file.Close();
  return read;
}

void AppendBytes(State& state, const Source& texts, const std::string& to) {
  File from(state);
  File into(state);
  EndRunOnFailure(state, from.Open(texts.name, OpenMode::kRead), {"open", texts.name});
  EndRunOnFailure(state, into.Open(to, OpenMode::kReadWrite), {"open", to});
  for (uint64_t done = 0; done < texts.count;) {
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(kChunk, texts.count - done));
    const std::string_view chunk = from.View(texts.from + done, size);
    if (chunk.empty()) throw FatalError(dos::kInputPastEnd, state.location, {"read", texts.name});
    into.Append(chunk.data(), chunk.size());
    done += chunk.size();
  }
  into.Sync();
  into.Close();
  from.Close();
}

void WriteRecords(State& state, const std::string& name, uint64_t at, const std::vector<MsgHeader>& records) {
  RecordFile file(state, kHeaderSize);
  EndRunOnFailure(state, file.Open(name, OpenMode::kReadWrite), {"open", name});
  const int64_t first = static_cast<int64_t>(at / kHeaderSize) + 1;
  for (std::size_t i = 0; i < records.size(); ++i) file.Write(first + static_cast<int64_t>(i), records[i].bytes.data());
  file.file().Sync();
  file.Close();
}

}  // namespace

Carry CarryPostsIntoBoard(State& state, std::string_view path, const JournalEntry& entry, const SetAside& aside) {
  const std::vector<SwapFile> files = SwapFilesOf(path, entry);
  const SwapFile& headers = files[0];
  const SwapFile& texts = files[1];
  CarryLook look{StatIfPresent(state, headers.backup), StatIfPresent(state, texts.backup), {}, {}};
  // Posts made before the swap's last rename are in a former file written to since or in a file
  // set aside; any other points into the new text file. Only then do the live names tell more.
  if (aside.header.empty() && aside.text.empty() && WhatIs(look.headerBackup, headers) != Held::kFormerChanged &&
      WhatIs(look.textBackup, texts) != Held::kFormerChanged) {
    return Carry::kNothing;
  }
  look.headerLive = StatIfPresent(state, headers.live);
  look.textLive = StatIfPresent(state, texts.live);
  std::optional<Source> textSource, recordSource;
  bool append = true;
  if (!FindTexts(state, texts, look, aside, textSource) ||
      !FindRecords(state, headers, look, aside, recordSource, append)) {
    return Carry::kNotAnAppend;
  }
  // Posts to the new board after the swap point into its own text file: nothing to carry.
  if (!textSource && (!recordSource || !append)) return Carry::kNothing;
  if (!textSource || !recordSource || recordSource->count == 0 || recordSource->count % kHeaderSize != 0 ||
      recordSource->from % kHeaderSize != 0 || !IsWritten(WhatIs(look.textLive, texts)) ||
      !IsWritten(WhatIs(look.headerLive, headers))) {
    return Carry::kNotAnAppend;
  }
  // The new text file as the pack wrote it, or with the texts already carried.
  const uint64_t newTexts = texts.written.size;
  const bool textsOwed = look.textLive->size == newTexts;
  if (!textsOwed && look.textLive->size != newTexts + textSource->count) return Carry::kNotAnAppend;
  if (newTexts + textSource->count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return Carry::kNotAnAppend;
  }
  const Source carried{texts.live, newTexts, textSource->count};

  std::vector<MsgHeader> records = ReadRecords(state, *recordSource);
  for (MsgHeader& record : records) {
    const int64_t start = record.textStart();
    const bool fromSource = textSource->Holds(start, record.textLength());
    // Moved in place by a carry cut short: known only where the two ranges cannot be confused.
    const bool moved = !append && !textsOwed && carried.Holds(start, record.textLength());
    if (fromSource == moved) return Carry::kNotAnAppend;
    if (fromSource) {
      record.setTextStart(static_cast<int32_t>(start - static_cast<int64_t>(textSource->from) +
                                               static_cast<int64_t>(newTexts)));
    }
  }
  const uint64_t newHeaders = headers.written.size;
  const bool recordsOwed = !append || look.headerLive->size == newHeaders;
  if (append && !recordsOwed && look.headerLive->size != newHeaders + recordSource->count) return Carry::kNotAnAppend;
  // Texts first: a record never points at a text that is not there.
  if (textsOwed) AppendBytes(state, *textSource, texts.live);
  if (recordsOwed) WriteRecords(state, headers.live, append ? newHeaders : recordSource->from, records);
  return Carry::kCarried;
}

}  // namespace tidemark
