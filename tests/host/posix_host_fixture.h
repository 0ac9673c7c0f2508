// A PosixHost whose drive C: is a fresh temporary directory, with helpers that
// set up and read the host files behind the host's back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix_host.h"

namespace tidemark {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The bytes of a host file, read behind the host's back.
inline std::string HostFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Drive C: mapped to a fresh temporary directory while it lives.
class TempDriveC {
 public:
  TempDriveC() {
    char pattern[] = "/tmp/tidemark-host-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::setenv("TIDEMARK_DRIVE_C", root_.c_str(), 1);
  }
  ~TempDriveC() {
    ::unsetenv("TIDEMARK_DRIVE_C");
    fs::remove_all(root_);
  }
  TempDriveC(const TempDriveC&) = delete;
  TempDriveC& operator=(const TempDriveC&) = delete;
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Drive C: is a fresh temporary directory.
class PosixHostTest : public ::testing::Test {
 protected:
  void Put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(root_ / fs::path(relative)).parent_path());
    std::ofstream(root_ / fs::path(relative), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& relative) { return HostFileBytes(root_ / fs::path(relative)); }
  Names HostNames(const std::string& relative = "") {
    Names names;
    for (const auto& entry : fs::directory_iterator(root_ / fs::path(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ReadAll(std::string_view dosPath) {
    FileHandle handle = -1;
    if (host_.Open(dosPath, OpenMode::kRead, handle) != dos::kOk) return "<not opened>";
    char buffer[256];
    std::size_t got = 0;
    EXPECT_EQ(host_.Read(handle, 0, buffer, sizeof buffer, got), dos::kOk);
    host_.Close(handle);
    return std::string(buffer, got);
  }
  int Create(std::string_view dosPath) {
    FileHandle handle = -1;
    int code = host_.Open(dosPath, OpenMode::kReadWrite, handle);
    if (code == dos::kOk) host_.Close(handle);
    return code;
  }

  TempDriveC drive_;
  const fs::path root_ = drive_.root();
  PosixHost posix_;
  PosixFileSystem& host_ = posix_.files;
};

}  // namespace tidemark
