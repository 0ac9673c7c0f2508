// POSIX file helpers of the benchmark: buffered writing for the generators,
// untimed setup copies, and the copy that tidemark is measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Ends the benchmark with the failing step and errno.
[[noreturn]] void Fail(const std::string& what);

// The buffer a good cp uses for a read/write copy.
constexpr std::size_t kCopyBufferSize = 128 * 1024;

// Sequential writer with a copy-sized buffer, for generating inputs.
class OutFile {
 public:
  explicit OutFile(const std::string& path);
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  void Write(const void* data, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  uint64_t written() const { return written_; }
  void Close();

 private:
  void Flush();
  int fd_;
  std::string path_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  uint64_t written_ = 0;
};

// Positional reader for validating results record by record.
class InFile {
 public:
  explicit InFile(const std::string& path);
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  // Reads exactly size bytes at offset; false at or past the end.
  bool ReadAt(uint64_t offset, void* data, std::size_t size);

 private:
  int fd_;
  std::string path_;
};

void MakeDirectory(const std::string& path);
void RemoveTree(const std::string& path);
bool Exists(const std::string& path);
uint64_t FileSize(const std::string& path);
std::vector<std::string> RegularFilesIn(const std::string& directory);

// Untimed: copies every regular file of a directory into another one.
void CopyFilesForSetup(const std::string& from, const std::string& to);
// Writes out every dirty page of the file system that holds path, so that one
// run's writes are not flushed during the next one's timing.
void SyncFileSystem(const std::string& path);
std::string FileSystemType(const std::string& path);

// The baseline: read() and write() through one 128 KiB buffer, the way cp
// copies when it cannot clone; with sync, the copy is fsynced before it is
// closed. Returns the bytes copied.
uint64_t CopyFile(const std::string& from, const std::string& to, bool sync, std::vector<char>& buffer);
void SyncDirectory(const std::string& path);

}  // namespace bench
