// Input: the control file, run over two small boards and a user file.
#include <string>

#include "fuzz/harness.h"

using namespace tidemark;
using namespace tidemark::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FakeHost host;
  SetUpHost(host);
  testing::PutBoard(host, kBoardDir, 1, SampleBoard());
  testing::PutBoard(host, kBoardDir, 12, SampleBoard());
  host.SetFile("MSGS\\LUMAUser.Log", testing::UserRecord(559, {{1, 3}, {12, 6}}) + testing::UserRecord(559, {{1, 9}}));
  host.SetFile(kControlFile, std::string(reinterpret_cast<const char*>(data), size));
  if (RunChecked(host, "-Fctl.ctl")) CheckPackedBoards(host, kBoardDir);
  return 0;
}
