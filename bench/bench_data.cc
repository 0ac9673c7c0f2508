// The board and user-file generators and the checks of a packed board and an adjusted user file.
#include "bench_data.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "bench_files.h"

namespace bench {
namespace {

// Writes random but seeded boards and user files, and verifies what a pack made of them.
// WriteBoard records which messages it flagged deleted and how many bytes survive;
// CheckPackedBoard compares the packed files with those facts, and RenumberingMap turns them into
// the table CheckUserFile applies to last-read pointers. Generators and checks share fixed record
// offsets, so a change of layout must be made on both sides. The order of random draws is part of
// the result: adding or moving one changes all data generated after it.
uint64_t FileSize(const std::string& path) { return std::filesystem::file_size(path); }

constexpr std::array<const char*, 12> kNames = {
    "Jim Smith", "Night Owl", "Mary Ellen Carter", "Bob Jones", "Sysop", "Tom Baxter",
    "Linda Kowalski", "Ray Chen", "Peter van Dijk", "Ann Marie Dubois", "Carlos Ortega", "Sue Wright"};
constexpr std::array<const char*, 10> kSubjects = {
    "Re: modem settings", "FOR SALE: 2400 baud modem", "Meeting on Friday", "Re: Re: door games",
    "Help with QWK packets", "New file uploads", "Echo rules - please read", "Re: printer drivers",
    "Happy birthday!", "Question about the file areas"};
constexpr std::array<const char*, 48> kWords = {
    "the",   "modem",  "board", "and",    "file",   "message", "to",      "of",     "you",   "I",
    "it",    "is",     "that",  "a",      "for",    "on",      "with",    "upload", "baud",  "call",
    "night", "sysop",  "echo",  "thanks", "please", "download","area",    "was",    "have",  "not",
    "but",   "we",     "can",   "this",   "from",   "next",    "week",    "disk",   "any",   "know",
    "if",    "should", "will",  "there",  "time",   "just",    "program", "door"};

// Text field: cut or blank-padded to its width, no terminator.
void PutText(char* record, std::size_t offset, std::size_t width, std::string_view text) {
  std::memset(record + offset, ' ', width);
  std::memcpy(record + offset, text.data(), std::min(width, text.size()));
}

void PutLittleEndian(char* at, uint32_t value, int bytes) {
  // Low byte first: 300 in two bytes becomes 0x2C, 0x01. Higher bytes that do not fit are dropped.
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLittleEndian(const char* at, int bytes) {
  uint32_t value = 0;
  // The cast to unsigned char comes first because char may be signed; a byte of 0x80 or more would
  // otherwise spread its sign over the higher bits.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return value;
}

int TextLength(std::mt19937_64& random, const BoardShape& shape, int message) {
  // Messages 1000, 3000, 5000 and so on get 32704 to 32767 bytes, just within a signed 16-bit
  // length.
  if (shape.giants && message % 2000 == 1000) return kMaxTextLength - static_cast<int>(random() % 64);
  // Log-normal around a median of 1.1 KB: many short replies, a long tail; the mean is about 1.5 KB.
  std::lognormal_distribution<double> length(6.99, 0.8);
  // The upper bound keeps ordinary texts below the giants, and the lower one rules out empty
  // texts.
  return std::clamp(static_cast<int>(length(random)), 40, 30000);
}

std::string Header(std::mt19937_64& random, int textLength, uint32_t textStart, bool deleted) {
  // Starts as 177 zero bytes, then every range is filled. The fields abut: the subject at 46 is 71
  // wide and ends where the length at 117 begins.
  std::string record(kHeaderSize, '\0');
  char* r = record.data();
  PutText(r, 0, 34, kNames[random() % kNames.size()]);
  r[34] = static_cast<char>(1 + random() % 12);   // month
  // Stops at 28 so that the day exists in every month.
  r[35] = static_cast<char>(1 + random() % 28);   // day
  r[36] = static_cast<char>(90 + random() % 10);  // year
  for (int i = 37; i < 46; ++i) r[i] = static_cast<char>(random());
  PutText(r, 46, 71, kSubjects[random() % kSubjects.size()]);
  PutLittleEndian(r + 117, static_cast<uint32_t>(textLength), 2);
  // The start counts from 1, as CheckPackedBoard expects.
  PutLittleEndian(r + 119, textStart, 4);
  PutText(r, 123, 34, random() % 3 == 0 ? "All" : kNames[random() % kNames.size()]);
  for (int i = 157; i < 169; ++i) r[i] = static_cast<char>(random());
  unsigned flags = 0;
  // Bit 0 marks a deleted message; CheckPackedBoard tests the same bit at offset 169.
  if (deleted) flags |= 1;
  if (random() % 20 == 0) flags |= 8;   // private
  if (random() % 3 == 0) flags |= 16;   // received
  r[169] = static_cast<char>(flags);
  for (int i = 170; i < 177; ++i) r[i] = static_cast<char>(random());
  return record;
}

}  // namespace

std::string Suffix(int board) {
  // Two zeros are enough for one digit: 7 gives "007", 12 gives "0012" cut to "012". From 1000 on,
  // only the last three digits remain, so board numbers must stay below that to be distinct.
  std::string digits = "00" + std::to_string(board);
  return digits.substr(digits.size() - 3);
}

Prose::Prose(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string line;
  bool sentenceStart = true;
  // Four times the longest text leaves every slice a wide choice of starts. The line still being
  // built when the loop ends is dropped.
  while (pool_.size() < 4 * kMaxTextLength) {
    std::string word = kWords[random() % kWords.size()];
    if (sentenceStart) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    // Decides about the next word, and at the same time ends this one with a full stop or question
    // mark.
    sentenceStart = random() % 9 == 0;
    if (sentenceStart) word += random() % 4 == 0 ? "?" : ".";
    // The extra 1 is the blank before the word. A word that would push the line past 72 characters
    // begins the next line instead.
    if (line.size() + word.size() + 1 > 72) {
      pool_ += line + "\r\n";
      if (random() % 8 == 0) pool_ += "\r\n";  // paragraph break
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
}

std::string_view Prose::Slice(std::mt19937_64& random, std::size_t length) const {
  // The length must not exceed the pool, or the unsigned subtraction wraps. The + 1 makes the last
  // possible start reachable and keeps the divisor above zero. The returned view points into the
  // pool and is valid only while this Prose lives.
  std::size_t start = random() % (pool_.size() - length + 1);
  return std::string_view(pool_).substr(start, length);
}

std::vector<int16_t> BoardFacts::RenumberingMap() const {
  // With message 2 of 3 deleted the map is 0, 1, 1, 2: old message 3 becomes 2, and a pointer to
  // the deleted message falls back to 1. Entry 0 stays 0, as do deleted messages before the first
  // survivor.
  std::vector<int16_t> map(deleted.size() + 1, 0);
  int16_t kept = 0;
  for (std::size_t i = 0; i < deleted.size(); ++i) {
    if (!deleted[i]) ++kept;
    map[i + 1] = kept;
  }
  return map;
}

BoardFacts WriteBoard(const std::string& headerPath, const std::string& textPath, const BoardShape& shape,
                      const Prose& prose) {
  std::mt19937_64 random(shape.seed);
  std::bernoulli_distribution deletes(shape.deletedShare);
  OutFile headers(headerPath);
  OutFile texts(textPath);
  BoardFacts facts;
  for (int message = 1; message <= shape.messages; ++message) {
    int length = TextLength(random, shape, message);
    bool deleted = deletes(random);
    // The header must be built before its text is written, since written() is then the number of
    // text bytes ahead of it. After a first text of 100 bytes, the second starts at 101.
    headers.Write(Header(random, length, static_cast<uint32_t>(texts.written() + 1), deleted));
    std::string_view text = prose.Slice(random, static_cast<std::size_t>(length));
    texts.Write(text.data(), text.size());
    facts.deleted.push_back(deleted);
    if (!deleted) {
      ++facts.survivors;
      facts.survivorTextBytes += text.size();
    }
  }
  // The counts include bytes still in the buffers, so they are right before Close.
  facts.headerBytes = headers.written();
  facts.textBytes = texts.written();
  headers.Close();
  texts.Close();
  return facts;
}

uint64_t WriteUserFile(const std::string& path, const UserFileShape& shape) {
  std::mt19937_64 random(shape.seed);
  std::bernoulli_distribution reads(shape.readerShare);
  OutFile users(path);
  // One record is reused for all users, and each pass overwrites it entirely. Its length must hold
  // 131 bytes plus two per entry: 131 + 2 * 214 = 559, and 131 + 2 * 640 = 1411.
  std::string record(shape.recordLength, '\0');
  for (int user = 1; user <= shape.users; ++user) {
    PutText(record.data(), 0, 36, std::string(kNames[random() % kNames.size()]) + " #" + std::to_string(user));
    for (std::size_t i = 36; i < kLastReadOffset; ++i) record[i] = static_cast<char>(random());
    for (int board = 0; board < shape.entries; ++board) {
      // Entries outside the board range keep this value: one in four points to a message from 1 to
      // 500, the rest are 0.
      uint32_t pointer = random() % 4 == 0 ? static_cast<uint32_t>(1 + random() % 500) : 0;
      if (board >= shape.firstBoard && board <= shape.lastBoard) {
        pointer = reads(random) ? static_cast<uint32_t>(1 + random() % shape.pointerLimit) : 0;
      }
      PutLittleEndian(record.data() + kLastReadOffset + 2 * board, pointer, 2);
    }
    users.Write(record);
  }
  uint64_t size = users.written();
  users.Close();
  return size;
}

std::string CheckPackedBoard(const std::string& headerPath, const std::string& textPath, const BoardFacts& facts) {
  const uint64_t headerBytes = static_cast<uint64_t>(facts.survivors) * kHeaderSize;
  // The sizes are settled first, so the loop below reads only records that lie within the file.
  // With no survivors both files must be empty and the loop does not run.
  if (FileSize(headerPath) != headerBytes) return headerPath + " does not hold the surviving headers";
  if (FileSize(textPath) != facts.survivorTextBytes) return textPath + " does not hold the surviving texts";
  InFile headers(headerPath);
  char record[kHeaderSize];
  uint64_t expectedStart = 1;
  for (uint64_t offset = 0; offset < headerBytes; offset += kHeaderSize) {
    headers.ReadAt(offset, record, kHeaderSize);
    if ((record[169] & 1) != 0) return headerPath + " still holds a deleted message";
    // Each start must equal 1 plus the lengths of all texts before it: a first text of 500 bytes
    // puts the second at 501.
    if (GetLittleEndian(record + 119, 4) != expectedStart) return headerPath + " has texts that are not back to back";
    expectedStart += GetLittleEndian(record + 117, 2);
  }
  return "";
}

std::string CheckUserFile(const std::string& original, const std::string& adjusted, const UserFileShape& shape,
                          const RenumberingMaps& maps) {
  if (FileSize(original) != FileSize(adjusted)) return adjusted + " changed its length";
  InFile before(original);
  InFile after(adjusted);
  std::string old(shape.recordLength, '\0');
  std::string now(shape.recordLength, '\0');
  for (int user = 0; user < shape.users; ++user) {
    const uint64_t offset = static_cast<uint64_t>(user) * shape.recordLength;
    before.ReadAt(offset, old.data(), old.size());
    after.ReadAt(offset, now.data(), now.size());
    // Applies the maps to the original record in memory and then compares whole records. That one
    // comparison finds a wrong pointer as well as a change to any other byte.
    for (std::size_t board = 0; board < maps.size(); ++board) {
      if (maps[board].empty()) continue;
      char* entry = old.data() + kLastReadOffset + 2 * board;
      auto pointer = static_cast<int16_t>(GetLittleEndian(entry, 2));
      // at() throws if a pointer lies beyond the board's last message. Pointer 0 maps to 0.
      PutLittleEndian(entry, static_cast<uint16_t>(maps[board].at(static_cast<std::size_t>(pointer))), 2);
    }
    if (old != now) return adjusted + ": user " + std::to_string(user + 1) + " is not adjusted as expected";
  }
  return "";
}

}  // namespace bench
