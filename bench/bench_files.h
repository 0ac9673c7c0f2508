// File helpers of the benchmark: buffered writing for the generators, positional
// reading for the checks, and the syncs that start every run with nothing dirty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Ends the benchmark with the failing step and errno.
[[noreturn]] void Fail(const std::string& what);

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

// Untimed: copies every regular file of a directory into another one.
void CopyFilesForSetup(const std::string& from, const std::string& to);
// Writes out every dirty page of the file system that holds path, so that one
// run's writes are not flushed during the next one's timing.
void SyncFileSystem(const std::string& path);
std::string FileSystemType(const std::string& path);

}  // namespace bench
