// Shared set-up and invariant checks of the fuzz targets. Every target runs the
// real program on a FakeHost; a broken invariant is reported and aborts, which
// libFuzzer records as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_host.h"
#include "tests/support/board_builder.h"

namespace tidemark::fuzz {

inline constexpr char kBoardDir[] = "MSGS\\";
inline constexpr char kControlFile[] = "ctl.ctl";
inline constexpr char kPhraseFile[] = "PHRASES.TXT";
inline constexpr char kLogFile[] = "TIDEMARK.LOG";

// Prints what broke and aborts.
[[noreturn]] void Finding(const std::string& what);

// The input cut in two where its first two bytes (little-endian, taken modulo
// the rest's length + 1) say; an input shorter than two bytes is all first part.
struct SplitInput {
  std::string first;
  std::string second;
};
SplitInput Split(const uint8_t* data, std::size_t size);

// A parameter file naming kLogFile, an alias and an operator name, CR LF lines.
std::string ParamFile();
// A small well-formed board: private, received and deleted messages, the
// operator's two names as senders and addressees, old and new dates.
std::vector<testing::TestMessage> SampleMessages();
testing::BoardImage SampleBoard();
// A host with ParamFile() as LUMAPARM.LUM, kPhraseFile and the board directory.
void SetUpHost(FakeHost& host);

// Runs the program and checks what every run must leave: no file open and no
// fatal error other than one of the allowed codes. Returns whether the run
// went without a fatal error.
bool RunChecked(FakeHost& host, std::string_view commandLine, std::initializer_list<int> allowedFatal = {});

// The board as a completed pack leaves it, if it exists: a header file of
// whole records whose texts lie back to back in a text file of their summed length.
void CheckPackedBoard(const FakeHost& host, std::string_view dir, int board);
// The same for every board in the directory.
void CheckPackedBoards(const FakeHost& host, std::string_view dir);

// What a pack must make of a board: its new files and the renumbering map
// (entries 0 to the old record count), or that it removes the board as empty.
struct PackModel {
  testing::BoardImage board;
  std::vector<int16_t> map;
  bool removed = false;
  bool left = false;  // records without texts: the pack leaves the board as it is
};
PackModel ExpectedPack(const testing::BoardImage& board);

// Every message of the board now is one of the original's, not deleted, in
// the same order, with its header unchanged but for its position, and its text.
void CheckSurvivors(const testing::BoardImage& original, const FakeHost& host, std::string_view dir, int board);

// A user file as the last-read adjustment after that pack must leave it: entry
// board of each record renumbered; a pointer beyond the old count goes to the
// new count, a negative one stays.
std::string ExpectedUserFile(std::string file, std::size_t recordLength, int board, const PackModel& pack);

// Packs board 1 of kBoardDir, holding the given files, with PackBoard itself and
// compares the result byte for byte with what the pack must make of them:
// every message neither deleted nor beyond repair kept, backups as the originals.
void PackAndCompare(const testing::BoardImage& board);

}  // namespace tidemark::fuzz
