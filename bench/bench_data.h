// Generated inputs: boards of 177-byte headers with texts of varied length,
// user files with last-read tables, and the checks that a pack did its work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

constexpr std::size_t kHeaderSize = 177;
constexpr int kMaxTextLength = 32767;

// The board number as three digits, as in board file names.
std::string Suffix(int board);

// A pool of mail-like prose that message texts are cut from.
class Prose {
 public:
  explicit Prose(uint64_t seed);
  std::string_view Slice(std::mt19937_64& random, std::size_t length) const;

 private:
  std::string pool_;
};

struct BoardShape {
  int messages = 0;
  double deletedShare = 0;  // of messages flagged deleted
  bool giants = false;      // one text in 2000 near the 32767-byte limit
  uint64_t seed = 0;
};

struct BoardFacts {
  std::vector<bool> deleted;  // by message number - 1
  uint64_t headerBytes = 0;
  uint64_t textBytes = 0;
  uint64_t survivorTextBytes = 0;
  int survivors = 0;
  // Entry i: the new number of old message i, or of the nearest survivor before it.
  std::vector<int16_t> RenumberingMap() const;
};

BoardFacts WriteBoard(const std::string& headerPath, const std::string& textPath, const BoardShape& shape,
                      const Prose& prose);

struct UserFileShape {
  const char* fileName = "";     // LUMAUser.Log or FernUser.Log
  std::size_t recordLength = 0;  // 559 or 1411
  int entries = 0;               // last-read table entries: 214 or 640
  int users = 0;
  int firstBoard = 0;            // the boards whose pointers the packs adjust
  int lastBoard = 0;
  int pointerLimit = 0;          // pointers on those boards lie in 1..pointerLimit
  double readerShare = 0;        // of users with a pointer on one of those boards
  uint64_t seed = 0;
};

// Entry b: the renumbering of board b (BoardFacts::RenumberingMap), empty for a
// board whose pointers must not change.
using RenumberingMaps = std::vector<std::vector<int16_t>>;

constexpr std::size_t kLastReadOffset = 131;

// Returns the file's size.
uint64_t WriteUserFile(const std::string& path, const UserFileShape& shape);

// Empty when the pack left the board as expected, else what is wrong.
std::string CheckPackedBoard(const std::string& headerPath, const std::string& textPath, const BoardFacts& facts);
// Empty when every pointer of a board with a map was renumbered by it and nothing else changed.
std::string CheckUserFile(const std::string& original, const std::string& adjusted, const UserFileShape& shape,
                          const RenumberingMaps& maps);

}  // namespace bench
