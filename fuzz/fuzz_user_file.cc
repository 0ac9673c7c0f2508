// Input: the first byte says which user files exist (bit 0 LUMAUser.Log, bit 1
// FernUser.Log); the rest, cut in two, is their bytes. Boards 5 and 300 are
// packed with messages dropped, so the last-read adjustment runs for a board
// inside and one outside the table of LUMAUser.Log.
#include <optional>
#include <string>

#include "fuzz/harness.h"

using namespace tidemark;
using namespace tidemark::fuzz;

namespace {

constexpr char kLumaUsers[] = "MSGS\\LUMAUser.Log";
constexpr char kFernUsers[] = "MSGS\\FernUser.Log";

testing::BoardImage FirstAndLastDeleted() {
  auto messages = SampleMessages();
  messages.front().flags |= 1;
  messages.back().flags |= 1;
  return testing::BuildBoard(messages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const SplitInput input = Split(data + 1, size - 1);
  std::optional<std::string> luma;
  std::optional<std::string> fern;
  if (data[0] & 1) luma = input.first;
  if (data[0] & 2) fern = input.second;

  FakeHost host;
  SetUpHost(host);
  if (luma) host.SetFile(kLumaUsers, *luma);
  if (fern) host.SetFile(kFernUsers, *fern);
  const testing::BoardImage board5 = SampleBoard();
  const testing::BoardImage board300 = FirstAndLastDeleted();
  testing::PutBoard(host, kBoardDir, 5, board5);
  testing::PutBoard(host, kBoardDir, 300, board300);
  host.SetFile(kControlFile, "5 MSGS\\ Pack\r\n300 MSGS\\ Pack\r\n");
  RunChecked(host, "-Fctl.ctl");

  // Only the first user file present is adjusted, and LUMAUser.Log has no entry for board 300.
  if (luma) {
    luma = ExpectedUserFile(*luma, 559, 5, ExpectedPack(board5));
  } else if (fern) {
    fern = ExpectedUserFile(*fern, 1411, 5, ExpectedPack(board5));
    fern = ExpectedUserFile(*fern, 1411, 300, ExpectedPack(board300));
  }
  if (host.GetFile(kLumaUsers) != luma) Finding("LUMAUser.Log is not as the adjustment must leave it");
  if (host.GetFile(kFernUsers) != fern) Finding("FernUser.Log is not as the adjustment must leave it");
  CheckPackedBoards(host, kBoardDir);
  return 0;
}
