// Input: a header file and, after a cut the first two bytes choose, a text file, as board 1.
#include <string>

#include "fuzz/harness.h"

using namespace tidemark;
using namespace tidemark::fuzz;

namespace {

// Each runs on the board as given, so every command meets the raw bytes; the
// Pack after it must leave the board whole.
const char* const kCommands[] = {
    "Received",   "Kill x",    "From Jim Smith",  "UserKill All",   "Both Night Owl",         "All",
    "Switch SYSOP", "Switch AKA", "Truncate 3",    "Date_Delete 30", "Contents PHRASES.TXT", "Pack",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  SplitInput input = Split(data, size);
  const testing::BoardImage board{input.first, input.second};
  PackAndCompare(board);
  for (const char* command : kCommands) {
    FakeHost host;
    SetUpHost(host);
    testing::PutBoard(host, kBoardDir, 1, board);
    host.SetFile(kControlFile, std::string("1 MSGS\\ ") + command + "\r\n1 MSGS\\ Pack\r\n");
    RunChecked(host, "-Fctl.ctl");
    CheckPackedBoard(host, kBoardDir, 1);
  }
  return 0;
}
