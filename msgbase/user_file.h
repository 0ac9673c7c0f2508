// The two user files of the board system and where their last-read tables lie.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

struct UserFileLayout {
  const char* name;          // in the board directory
  std::size_t recordLength;  // bytes per user
  int boardsCovered;         // the last-read table has entries for boards 0 to boardsCovered - 1
};

inline constexpr UserFileLayout kLumaUserFile{"LUMAUser.Log", 559, 214};
inline constexpr UserFileLayout kFernUserFile{"FernUser.Log", 1411, 640};
// The last-read table: one 16-bit little-endian pointer per board from this offset of a record.
inline constexpr std::size_t kLastReadOffset = 131;

struct UserFile {
  std::string name;  // board directory + layout name
  UserFileLayout layout;
};

// The first user file present in the directory: LUMAUser.Log before FernUser.Log.
std::optional<UserFile> FindUserFile(State& state, std::string_view path);

}  // namespace tidemark
