// What the fuzz targets share: a fake host with the inputs in place and a run that may end any way.
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/error_trap.h"
#include "run/program_flow.h"
#include "core/state.h"
#include "msgbase/pack_batch.h"
#include "msgbase/msg_header.h"

namespace tidemark::fuzz {
namespace {

// Record fields read straight from the bytes, independently of the program's accessors.
constexpr std::size_t kLengthAt = 117;
// Offsets count from 0 within a record: the length takes bytes 117 and 118, the start bytes 119 to
// 122.
constexpr std::size_t kStartAt = 119;
constexpr std::size_t kFlagsAt = 169;

// Does no bounds check: at + width must lie within bytes. The inner cast to uint8_t keeps a byte
// of 0x80 or more from being sign-extended over the higher bits.
uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

void PutLittleEndian(std::string& bytes, std::size_t at, std::size_t width, uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The stored bits are read as signed, so the bytes FD FF give -3. Damaged records rely on this to
// show up as negative lengths.
int16_t LengthOf(std::string_view record) { return static_cast<int16_t>(LittleEndian(record, kLengthAt, 2)); }
int32_t StartOf(std::string_view record) { return static_cast<int32_t>(LittleEndian(record, kStartAt, 4)); }

// A length divided by a record length, rounded to the nearest whole number.
int64_t RecordCount(std::size_t length, std::size_t recordLength) {
  // Adding half a record before dividing rounds to nearest: with records of 559 bytes, a file of
  // 279 bytes counts as 0 records and one of 280 as 1. A partial last record can thus be counted,
  // which is why RecordAt pads with zeros.
  return static_cast<int64_t>((length + recordLength / 2) / recordLength);
}

// Record r (from 1) as read: bytes past the end of the file read as zeros.
std::string RecordAt(std::string_view file, int64_t r, std::size_t recordLength) {
  std::size_t at = static_cast<std::size_t>(r - 1) * recordLength;
  std::string record(at < file.size() ? file.substr(at, recordLength) : std::string_view());
  record.resize(recordLength, '\0');
  return record;
}

bool PointsInside(std::string_view record, int64_t textLength) {
  int64_t start = StartOf(record);
  int64_t length = LengthOf(record);
  // Starts count from 1, so a text may end exactly at textLength: start 17 and length 40 fit a
  // file of 56 bytes, as 57 <= 57. The sum is done in 64 bits and cannot overflow.
  return start > 0 && length >= 0 && start + length <= textLength + 1;
}

std::string Describe(std::string_view bytes) {
  std::string out;
  // Caps the report at 2000 input bytes.
  for (unsigned char c : bytes.substr(0, 2000)) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

void Finding(const std::string& what) {
  // The message goes out before abort, whose signal is what makes the fuzzer keep the input as a
  // crash.
  std::fprintf(stderr, "\n*** invariant broken: %s\n", what.c_str());
  std::abort();
}

SplitInput Split(const uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  if (size < 2) return {std::string(bytes, size), ""};
  // The first two bytes, low one first, choose how many of the remaining size - 2 bytes go to the
  // first part. The modulus size - 1 allows 0 up to all of them: with size 10 and bytes 4 and 1,
  // 260 % 9 = 8 puts all eight in the first part. Size 2 gives two empty parts.
  std::size_t cut = (data[0] | (data[1] << 8)) % (size - 1);
  return {std::string(bytes + 2, cut), std::string(bytes + 2 + cut, size - 2 - cut)};
}

std::string ParamFile() {
  std::string file = "TIDEMARK.LOG\r\nsecond line\r\nNight Owl\r\n";
  for (int line = 4; line <= 10; ++line) file += "line " + std::to_string(line) + "\r\n";
  return file + "Jim Smith\r\n";
}

std::vector<testing::TestMessage> SampleMessages() {
  using testing::Message;
  // The text file target picks from this list modulo 6, so it must keep at least six messages. The
  // third has flag bit 0 set and is dropped by a pack. The phrases "free" and "sale" that
  // SetUpHost stores occur in the second message's text and the fourth's subject.
  return {
      Message("Jim Smith", "Night Owl", "Hello", {1, 10, 26}, 0, "First message text."),
      Message("Night Owl", "Jim Smith", "Re: Hello", {1, 11, 26}, 8 | 16, "A reply with FREE stuff in it."),
      Message("Sender", "All", "Old news", {3, 2, 24}, 1, "Deleted already."),
      Message("John Smith", "All", "for sale", {6, 1, 25}, 16, "Bicycle, hardly used; call after six."),
      Message("Jim Smith", "Jane Doe", "x marks the spot", {12, 20, 26}, 8, ""),
      Message("Jane Doe", "Jim Smith", "Last", {12, 22, 26}, 0, "The end."),
  };
}

testing::BoardImage SampleBoard() { return testing::BuildBoard(SampleMessages()); }

void SetUpHost(FakeHost& host) {
  host.SetFile("LUMAPARM.LUM", ParamFile());
  host.SetFile(kPhraseFile, "free\r\nsale\r\n");
  host.AddDirectory(kBoardDir);
}

// Returns true when the run ended without a fatal error and false when it ended with an allowed
// one; anything else aborts through Finding. Callers use the result to skip checks that make sense
// just for a completed run.
bool RunChecked(FakeHost& host, std::string_view commandLine, std::initializer_list<int> allowedFatal) {
  RunProgram(host, commandLine);
  // Checked before the kind of ending is known, so a fatal end must close its files too.
  if (host.OpenFileCount() != 0) {
    Finding(std::to_string(host.OpenFileCount()) + " file(s) left open after the run of '" + Describe(commandLine) +
            "'");
  }
  const std::string& console = host.Console();
  const std::string ending = "...aborting...\n";
  // Just the very end of the console counts, so the same words earlier in the output do not make
  // the run fatal.
  if (console.size() < ending.size() || console.compare(console.size() - ending.size(), ending.size(), ending) != 0) {
    return true;
  }
  std::size_t at = console.rfind("Fatal Error # ");
  // The search starts at size - 2 to step over the final line end, so that the report shows the
  // last line and not an empty one.
  if (at == std::string::npos) Finding("the run ended with: " + Describe(console.substr(console.rfind('\n', console.size() - 2) + 1)));
  // 14 is the length of "Fatal Error # ", which puts atoi on the first digit of the code.
  int code = std::atoi(console.c_str() + at + 14);
  for (int allowed : allowedFatal) {
    if (code == allowed) return false;
  }
  Finding("fatal error " + std::to_string(code) + " in the run of '" + Describe(commandLine) + "'; console:\n" +
          Describe(console.substr(console.size() > 1500 ? console.size() - 1500 : 0)));
}

void CheckPackedBoard(const FakeHost& host, std::string_view dir, int board) {
  const std::string name = testing::HeaderPath(dir, board);
  std::optional<std::string> headers = host.GetFile(name);
  // A board without a header file passes, since a run may remove an empty board.
  if (!headers) return;
  std::optional<std::string> texts = host.GetFile(testing::TextPath(dir, board));
  // Records whose texts are gone are left as they are, not packed.
  if (!texts || texts->empty()) return;
  if (headers->size() % kHeaderSize != 0) Finding(name + " is " + std::to_string(headers->size()) + " bytes long");
  int64_t next = 1;
  for (std::size_t at = 0; at < headers->size(); at += kHeaderSize) {
    std::string_view record = std::string_view(*headers).substr(at, kHeaderSize);
    // Texts must lie in record order without gap or overlap. Lengths 16 and 40 require starts 1
    // and 17, leave next at 57 and so require a text file of 56 bytes below.
    if (StartOf(record) != next || LengthOf(record) < 0) {
      Finding(name + " record " + std::to_string(at / kHeaderSize + 1) + " starts @ " + std::to_string(StartOf(record)) +
              " length " + std::to_string(LengthOf(record)) + ", expected start " + std::to_string(next));
    }
    next += LengthOf(record);
  }
  if (next - 1 != static_cast<int64_t>(texts->size())) {
    Finding(name + ": texts total " + std::to_string(next - 1) + " bytes, text file " + std::to_string(texts->size()));
  }
}

void CheckPackedBoards(const FakeHost& host, std::string_view dir) {
  for (const std::string& file : host.FilesIn(dir)) {
    // Nine characters are "MDATA." and a three-character extension.
    if (file.size() != 9 || file.compare(0, 6, "MDATA.") != 0) continue;
    int board = 0;
    // One character that is no digit makes the number negative, and the digits that may follow
    // cannot bring it back to 0 or above, so such files are skipped.
    for (char c : file.substr(6)) board = c >= '0' && c <= '9' ? board * 10 + (c - '0') : -1000;
    if (board >= 0) CheckPackedBoard(host, dir, board);
  }
}

// A second, simple model of the pack, worked out in memory from the board's bytes, against which
// PackAndCompare and the user file target hold the real result. map[i] is the new number of old
// record i, or for a dropped record the number of the last one kept before it. For SampleBoard the
// map is 0, 1, 2, 2, 3, 4, 5.
PackModel ExpectedPack(const testing::BoardImage& board) {
  PackModel model;
  // Entry 0 stands for "before the first record", so that old record numbers, which start at 1,
  // index the map directly.
  model.map.push_back(0);
  const int64_t records = RecordCount(board.headers.size(), kHeaderSize);
  // Only a board without header records is empty; records whose texts are gone are left as they are.
  if (board.headers.empty() || (records == 0 && board.texts.empty())) {
    model.removed = true;
    return model;
  }
  if (board.texts.empty()) {
    model.left = true;
    return model;
  }
  const auto textLength = static_cast<int64_t>(board.texts.size());
  const int64_t count = RecordCount(board.headers.size(), kHeaderSize);
  int32_t previousStart = 0;
  int32_t previousLength = 0;
  int16_t kept = 0;
  for (int64_t i = 1; i <= count; ++i) {
    std::string record = RecordAt(board.headers, i, kHeaderSize);
    // Entered first as if the record were dropped; a record that survives overwrites it at the end
    // of the loop.
    model.map.push_back(kept);
    bool survives = (record[kFlagsAt] & 1) == 0;
    if (survives && !PointsInside(record, textLength)) {
      // The next record counts just when it is there in full. A partial one may still be among the
      // records counted, but its start is not used for a repair.
      bool hasNext = static_cast<std::size_t>(i + 1) * kHeaderSize <= board.headers.size();
      int32_t next = hasNext ? StartOf(RecordAt(board.headers, i + 1, kHeaderSize)) : 0;
      // Back to back after the previous text, as a pack writes texts, when the
      // record's own length ends exactly at the next start or the file's end.
      const int64_t after = int64_t{previousStart} + previousLength;
      const int64_t own = LengthOf(record);
      const bool backToBack =
          previousLength > 0 && own >= 0 && (hasNext ? after + own == next : after + own - 1 == textLength);
      // With a previous text at 1 of length 16, after is 17. An own length of 40 fits back to back
      // if the next start is 57 or, for the last record, if the file has 56 bytes. Then the start
      // alone is replaced and the length is kept.
      if (backToBack) {
        PutLittleEndian(record, kStartAt, 4, static_cast<uint32_t>(after));
      } else {
        // Between the previous text and the next record's start, one byte apart from each.
        if (previousLength > 0) {
          // With the same previous text the start becomes 1 + 16 + 1 = 18. The sums are unsigned
          // because damaged values may wrap around, which in signed arithmetic would be undefined.
          PutLittleEndian(record, kStartAt, 4,
                          static_cast<uint32_t>(previousStart) + static_cast<uint32_t>(previousLength) + 1u);
        }
        if (next > 0) {
          // Uses the start as just repaired: with start 18 and next 57 the length becomes 38. Just
          // the low 16 bits are stored, so a large gap can come out as a wrong or negative length.
          PutLittleEndian(record, kLengthAt, 2,
                          static_cast<uint32_t>(next) - static_cast<uint32_t>(StartOf(record)) - 1u);
        }
      }
      // A repair may still point outside the texts, so the record has to pass the same test again
      // or be dropped.
      survives = PointsInside(record, textLength);
    }
    // Carried forward before the dropped records are skipped: the repair of the next record builds
    // on its neighbour's place, repaired or not, even when that neighbour is deleted.
    previousStart = StartOf(record);
    previousLength = LengthOf(record);
    if (!survives) continue;
    // previousStart and previousLength already describe this record here, and PointsInside has
    // held for it, so the range lies within the texts.
    std::string_view text = std::string_view(board.texts).substr(static_cast<std::size_t>(previousStart - 1),
                                                                 static_cast<std::size_t>(previousLength));
    // The new start must be taken before the text is appended: the size so far plus 1 is where it
    // will begin.
    PutLittleEndian(record, kStartAt, 4, static_cast<uint32_t>(model.board.texts.size() + 1));
    model.board.texts += text;
    model.board.headers += record;
    model.map.back() = ++kept;
  }
  return model;
}

// For runs that drop messages by rules the model does not know. It accepts any subset of the
// original's undeleted messages, provided their order and contents are unchanged. The original
// must have starts and lengths that already lie inside its texts, as SampleBoard's do, since
// nothing is repaired here.
void CheckSurvivors(const testing::BoardImage& original, const FakeHost& host, std::string_view dir, int board) {
  CheckPackedBoard(host, dir, board);
  const testing::BoardImage now = testing::GetBoard(host, dir, board);
  const int64_t count = RecordCount(original.headers.size(), kHeaderSize);
  int64_t next = 1;
  for (std::size_t at = 0; at < now.headers.size(); at += kHeaderSize) {
    const std::string record = now.headers.substr(at, kHeaderSize);
    const std::string text = now.texts.substr(StartOf(record) - 1, LengthOf(record));
    bool matched = false;
    // next is not reset between records, so each original record is used at most once and a
    // message out of order finds no match.
    while (next <= count && !matched) {
      std::string old = RecordAt(original.headers, next++, kHeaderSize);
      if ((old[kFlagsAt] & 1) != 0) continue;
      const std::string oldText = original.texts.substr(StartOf(old) - 1, LengthOf(old));
      // The start is the one field a pack may change, so it is copied over before the whole
      // records are compared.
      PutLittleEndian(old, kStartAt, 4, static_cast<uint32_t>(StartOf(record)));
      matched = old == record && oldText == text;
    }
    if (!matched) {
      Finding(testing::HeaderPath(dir, board) + " record " + std::to_string(at / kHeaderSize + 1) +
              " is not one of the original's surviving messages, in order");
    }
  }
}

std::string ExpectedUserFile(std::string file, std::size_t recordLength, int board, const PackModel& pack) {
  const auto oldCount = static_cast<int16_t>(pack.map.size() - 1);
  const int16_t newCount = pack.map.back();
  // Each board has a two-byte entry: board 5 is at offset 141, board 300 at 731. The caller must
  // pass a board whose entry lies inside recordLength, so 300 works with records of 1411 bytes but
  // not with those of 559.
  const std::size_t entry = 131 + 2 * static_cast<std::size_t>(board);
  const int64_t count = RecordCount(file.size(), recordLength);
  for (int64_t r = 1; r <= count; ++r) {
    std::string record = RecordAt(file, r, recordLength);
    const auto pointer = static_cast<int16_t>(LittleEndian(record, entry, 2));
    if (pointer == 0) continue;
    // Negative pointers stay, those past the old last message go to the new last one, and the
    // others follow the map. After a pack of SampleBoard, 3 becomes 2 and 9 becomes 5.
    const int16_t mapped = pointer < 0 ? pointer : pointer > oldCount ? newCount : pack.map[pointer];
    if (mapped == pointer) continue;
    const std::size_t at = static_cast<std::size_t>(r - 1) * recordLength;
    // A partial last record is copied as it stands, never extended.
    if (file.size() < at + recordLength) continue;
    PutLittleEndian(record, entry, 2, static_cast<uint16_t>(mapped));
    file.replace(at, recordLength, record);
  }
  return file;
}

void PackAndCompare(const testing::BoardImage& board) {
  // Boards above the pack's record limit are left out, as the model has no such limit.
  if (RecordCount(board.headers.size(), kHeaderSize) > kMaxPackRecords) return;
  FakeHost host;
  SetUpHost(host);
  testing::PutBoard(host, kBoardDir, 1, board);
  auto state = std::make_unique<State>(host);
  state->logFileName = kLogFile;
  PackResult result;
  try {
    PackRequest request;
    request.board = 1;
    request.path = kBoardDir;
    result = PackBoard(*state, request);
  } catch (const FatalError& error) {
    // PackBoard is called directly and not through RunProgram, so its exceptions arrive here. No
    // board, however damaged, may end the pack with one.
    Finding("PackBoard ended the run with fatal error " + std::to_string(error.code));
  } catch (const Interrupted&) {
    Finding("PackBoard was interrupted");
  }
  if (host.OpenFileCount() != 0) Finding(std::to_string(host.OpenFileCount()) + " file(s) left open by PackBoard");

  const PackModel expected = ExpectedPack(board);
  // The order is headers, texts, then their two backups; the index-based comparisons below depend
  // on it.
  const char* const names[] = {"MSGS\\MDATA.001", "MSGS\\MBASE.001", "MSGS\\MD001.BAK", "MSGS\\MB001.BAK"};
  if (expected.removed) {
    for (const char* name : names) {
      if (host.HasFile(name)) Finding(std::string("an empty board keeps ") + name);
    }
    return;
  }
  if (expected.left) {
    if (result.outcome != PackResult::Outcome::kLeft) Finding("a board without texts was not left as it is");
    // A board that is left must have its bytes unchanged and no backup files, as a pack would have
    // made.
    if (host.GetFile(names[0]) != board.headers || host.GetFile(names[1]) != board.texts || host.HasFile(names[2]) ||
        host.HasFile(names[3])) {
      Finding("a board left as it is was changed");
    }
    return;
  }
  const std::optional<std::string> found[] = {host.GetFile(names[0]), host.GetFile(names[1]), host.GetFile(names[2]),
                                              host.GetFile(names[3])};
  // The backups must hold the original bytes, damage included, not the repaired records.
  const std::string* wanted[] = {&expected.board.headers, &expected.board.texts, &board.headers, &board.texts};
  for (int i = 0; i < 4; ++i) {
    if (found[i] != *wanted[i]) {
      Finding(std::string(names[i]) + " is\n" + Describe(found[i].value_or("(missing)")) + "\nexpected\n" +
              Describe(*wanted[i]));
    }
  }
  // Entry 0 of the map is no record, hence the minus 1.
  const auto count = static_cast<int64_t>(expected.map.size() - 1);
  if (result.oldCount != count || result.newCount != expected.map.back()) {
    Finding("counts " + std::to_string(result.oldCount) + " -> " + std::to_string(result.newCount));
  }
}

}  // namespace tidemark::fuzz
