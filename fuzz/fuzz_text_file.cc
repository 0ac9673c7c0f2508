// Input: the text file of a board whose headers point at fixed places, so that
// depending on its length some messages are grunged and must be repaired or dropped.
#include <vector>

#include "fuzz/harness.h"

using namespace tidemark;
using namespace tidemark::fuzz;

namespace {

testing::BoardImage HeadersAt(std::string texts) {
  struct Place {
    int32_t start;
    int16_t length;
    uint8_t flags;
  };
  const Place places[] = {{1, 16, 0},    {17, 40, 8},     {57, 0, 0},    {57, 200, 16}, {257, 60, 1},
                          {317, 1000, 0}, {1317, -3, 0},  {1400, 2000, 0}, {0, 10, 0},   {3400, 30000, 0}};
  std::vector<testing::TestMessage> messages;
  for (const Place& place : places) {
    testing::TestMessage message = SampleMessages()[messages.size() % 6];
    message.flags = place.flags;
    message.textStart = place.start;
    message.textLength = place.length;
    messages.push_back(message);
  }
  testing::BoardImage board = testing::BuildBoard(messages);
  board.texts = std::move(texts);
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testing::BoardImage board = HeadersAt(std::string(reinterpret_cast<const char*>(data), size));
  PackAndCompare(board);
  FakeHost host;
  SetUpHost(host);
  testing::PutBoard(host, kBoardDir, 1, board);
  host.SetFile(kControlFile, "1 MSGS\\ Contents PHRASES.TXT\r\n");
  RunChecked(host, "-Fctl.ctl");
  CheckPackedBoard(host, kBoardDir, 1);
  return 0;
}
