#include "msgbase/adjust_last_read.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "core/file_services.h"
#include "core/output.h"
#include "msgbase/file_search.h"

namespace tidemark {
namespace {

struct UserFile {
  std::string name;
  std::size_t recordLength;
  int boardsCovered;  // the last-read table has entries for boards 0 to boardsCovered - 1
};

constexpr std::size_t kLastReadOffset = 131;

// The first user file present: LUMAUser.Log before FernUser.Log.
bool FindUserFile(State& state, UserFile& found) {
  const UserFile candidates[] = {
      {state.boardPath + "LUMAUser.Log", 559, 214},
      {state.boardPath + "FernUser.Log", 1411, 640},
  };
  for (const UserFile& candidate : candidates) {
    if (FindFileSize(state, candidate.name)) {
      found = candidate;
      return true;
    }
  }
  return false;
}

// Where a last-read pointer goes after the pack that has just ended. A pointer
// beyond the old count had read everything; a negative one has no meaning to map.
int16_t MappedPointer(const State& state, int16_t pointer) {
  if (pointer < 0) return pointer;
  if (pointer > state.oldMsgCount) return state.newMsgCount;
  return state.msgMap[pointer];
}

}  // namespace

void AdjustLastRead(State& state) {
  LocationMark mark(state, location::kAdjustLastRead);
  UserFile userFile;
  if (!FindUserFile(state, userFile)) return;
  int board = state.currentBoard;
  // A board the table has no entry for is left alone rather than written outside the table.
  if (board < 0 || board >= userFile.boardsCovered) return;

  ShowMsg(state, "/LMR;");
  RecordFile users(state, userFile.recordLength);
  (void)users.Open(userFile.name);  // unopened: 52 on first use
  std::vector<uint8_t> record(userFile.recordLength);
  const std::size_t entry = kLastReadOffset + 2 * static_cast<std::size_t>(board);
  int64_t count = users.RecordCount();
  for (int64_t r = 1; r <= count; ++r) {
    users.Read(r, record.data());
    auto pointer = static_cast<int16_t>(record[entry] | (record[entry + 1] << 8));
    if (pointer == 0) continue;
    int16_t mapped = MappedPointer(state, pointer);
    if (mapped == pointer) continue;
    record[entry] = static_cast<uint8_t>(mapped & 0xFF);
    record[entry + 1] = static_cast<uint8_t>((static_cast<uint16_t>(mapped) >> 8) & 0xFF);
    users.Write(r, record.data());
  }
  users.Close();

  const std::string back(4, '\x1d');
  ShowMsg(state, back + "    " + back + ";");
}

}  // namespace tidemark
