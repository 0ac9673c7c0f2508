// A directory search as a test asserts it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace tidemark {

// What the search found; a search that fails is a test failure here.
inline Listing Search(FileSystem& files, std::string_view pattern, std::vector<std::string>& names) {
  Listing listing = Listing::kNoMatch;
  const int code = files.FindFiles(pattern, names, listing);
  EXPECT_EQ(code, dos::kOk) << pattern;
  return listing;
}

}  // namespace tidemark
