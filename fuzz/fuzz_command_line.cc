// Input: the command line, over boards in two directories and a control file.
#include <string>

#include "fuzz/harness.h"

using namespace tidemark;
using namespace tidemark::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FakeHost host;
  SetUpHost(host);
  testing::PutBoard(host, kBoardDir, 1, SampleBoard());
  testing::PutBoard(host, kBoardDir, 2, SampleBoard());
  testing::PutBoard(host, "C:\\BBS\\", 7, SampleBoard());
  host.SetFile("MSGS\\FernUser.Log", testing::UserRecord(1411, {{1, 4}, {2, 6}, {7, 2}}));
  // Board 7's line gives its directory without the closing backslash, and the last line has no
  // board number, so both forms are met whatever the command line is.
  host.SetFile(kControlFile, "1 MSGS\\ Truncate 4\r\n2 MSGS\\ Received\r\n7 C:\\BBS Kill x\r\nbad line\r\n");
  // The boards are checked just when the run did not end in a fatal error.
  if (RunChecked(host, std::string(reinterpret_cast<const char*>(data), size))) {
    CheckPackedBoards(host, kBoardDir);
    CheckPackedBoards(host, "C:\\BBS\\");
  }
  return 0;
}
