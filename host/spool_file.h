// Where a dry run keeps the bytes it writes: one temporary file under
// $TMPDIR (default /tmp) that has no name, so the system frees it when the
// process ends, however it ends, and nothing is left behind. Bytes are only
// appended or rewritten in place; the file grows by what the run writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tidemark {

class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Appends size bytes; at is where they begin. 0 or a DOS code (61 when $TMPDIR is full); the file
  // is made on the first call.
  int Append(const void* data, std::size_t size, uint64_t& at);
  // Rewrites bytes appended before, in place.
  int Rewrite(uint64_t at, const void* data, std::size_t size);
  // Reads size bytes appended before.
  int Read(uint64_t at, void* data, std::size_t size) const;

  // Bytes appended so far.
  uint64_t size() const { return end_; }

  // The directory the file is made in: $TMPDIR, or /tmp when that is unset or empty.
  static std::string Directory();

 private:
  int Create();

  int fd_ = -1;
  uint64_t end_ = 0;
};

}  // namespace tidemark
