// Input: LUMAPARM.LUM, whose names Switch exchanges and whose log file takes a bad line's report.
#include <string>

#include "fuzz/harness.h"
#include "msgbase/msg_header.h"

using namespace tidemark;
using namespace tidemark::fuzz;

namespace {

// Switch may change the two name fields of a record and nothing else; the
// log, which the parameter file may point anywhere, only ever appends.
void CheckOnlyNamesChanged(const testing::BoardImage& before, const FakeHost& host) {
  const testing::BoardImage after = testing::GetBoard(host, kBoardDir, 1);
  if (after.headers.size() < before.headers.size() || after.texts.compare(0, before.texts.size(), before.texts) != 0) {
    Finding("Switch shortened the headers or changed the texts");
  }
  for (std::size_t i = 0; i < before.headers.size(); ++i) {
    std::size_t field = i % kHeaderSize;
    bool inName = field < 34 || (field >= 123 && field < 157);
    if (!inName && after.headers[i] != before.headers[i]) Finding("Switch changed header byte " + std::to_string(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FakeHost host;
  SetUpHost(host);
  host.SetFile("LUMAPARM.LUM", std::string(reinterpret_cast<const char*>(data), size));
  const testing::BoardImage board = SampleBoard();
  testing::PutBoard(host, kBoardDir, 1, board);
  host.SetFile(kControlFile, "1 MSGS\\ Switch SYSOP\r\n1 MSGS\\ Switch aka\r\n1 MSGS\\ Switch boss\r\n");
  // A file of fewer than 11 lines ends the run on the first missing line.
  if (RunChecked(host, "-Fctl.ctl", {62})) CheckOnlyNamesChanged(board, host);
  return 0;
}
