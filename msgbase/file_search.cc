#include "msgbase/file_search.h"

#include "core/error_trap.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

// The directory part of a DOS path, with its backslash or drive colon.
std::string DirectoryOf(std::string_view pattern) {
  std::size_t end = pattern.find_last_of("\\:");
  return end == std::string_view::npos ? std::string() : std::string(pattern.substr(0, end + 1));
}

// A match whose size cannot be had counts as no match: a board lookup must not
// take an unreadable size for an empty board and remove it.
int16_t TakeNext(State& state) {
  FindRecord& find = state.findRecord;
  find.valid = false;
  find.name.clear();
  if (find.next >= find.names.size()) return 18;
  find.name = find.names[find.next++];
  if (find.exactName && state.host.FileSize(find.directory + find.name, find.size) != 0) return 2;
  find.valid = true;
  return 0;
}

}  // namespace

// The host searches ordinary files only, which is what every caller asks for
// (attributes 0).
int16_t FindFirstFile(State& state, std::string_view pattern, int16_t /*attributes*/) {
  // A stop signal between two boards of a pass ends the run before the next one.
  CheckInterrupt(state);
  FindRecord& find = state.findRecord;
  find = FindRecord{};
  if (pattern.empty()) return -1;
  find.directory = DirectoryOf(pattern);
  find.exactName = !HasWildcard(pattern);
  int code = state.host.FindFiles(pattern, find.names);
  if (code != 0) {
    find.names.clear();
    return static_cast<int16_t>(code);
  }
  return TakeNext(state) == 0 ? 0 : 2;
}

int16_t FindNextFile(State& state) { return TakeNext(state); }

int16_t FoundFileName(State& state, std::string& text) {
  if (text.size() < 12) return -1;
  const std::string& name = state.findRecord.name;
  text.replace(0, name.size(), name);
  return static_cast<int16_t>(name.size());
}

void FoundFileSize(State& state, int16_t& low, int16_t& high) {
  const FindRecord& find = state.findRecord;
  uint64_t size = find.size;
  if (!find.valid) {
    size = 0;
  } else if (!find.exactName && state.host.FileSize(find.directory + find.name, size) != 0) {
    size = 0;
  }
  auto size32 = static_cast<uint32_t>(size);
  low = static_cast<int16_t>(size32 & 0xFFFF);
  high = static_cast<int16_t>(size32 >> 16);
}

uint32_t FoundFileSizeValue(State& state) {
  int16_t low = 0;
  int16_t high = 0;
  FoundFileSize(state, low, high);
  return static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | static_cast<uint16_t>(low);
}

}  // namespace tidemark
