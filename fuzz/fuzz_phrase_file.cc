// Input: the phrase file of a Contents line.
#include <string>

#include "fuzz/harness.h"

using namespace tidemark;
using namespace tidemark::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FakeHost host;
  SetUpHost(host);
  host.SetFile(kPhraseFile, std::string(reinterpret_cast<const char*>(data), size));
  const testing::BoardImage board = SampleBoard();
  testing::PutBoard(host, kBoardDir, 1, board);
  host.SetFile(kControlFile, "1 MSGS\\ Contents PHRASES.TXT\r\n");
  RunChecked(host, "-Fctl.ctl");
  // A phrase file of no phrase leaves the board alone; any other is a pack.
  const testing::BoardImage now = testing::GetBoard(host, kBoardDir, 1);
  if (now.headers != board.headers || now.texts != board.texts) CheckSurvivors(board, host, kBoardDir, 1);
  return 0;
}
