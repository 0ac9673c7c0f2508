// The bytes of one file as a dry run sees them: ranges the run wrote, held in
// memory, and ranges of a real file's bytes. A real file the run only reads,
// or renames, costs no memory; one it rewrites costs what it wrote that is
// not found in the real file (Compact turns what is found into references).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tidemark {

class OverlayFile {
 public:
  // Reads the real file's bytes at an offset; returns 0 or a DOS code.
  using RealReader = std::function<int(uint64_t offset, void* data, std::size_t size, std::size_t& got)>;

  // An empty file that no real file backs.
  OverlayFile() = default;
  // The whole of a real file of realLength bytes, none of it in memory.
  OverlayFile(std::string realPath, uint64_t realLength);

  uint64_t length() const { return length_; }
  // The DOS path of the real file underneath, or "" when none.
  const std::string& realPath() const { return realPath_; }
  bool HasRealBytes() const;
  // The file reads as the real file, all of it, and nothing is held in memory.
  bool SameAsReal() const;
  std::size_t MemoryBytes() const { return memory_; }

  // Reads up to size bytes at offset; got is short only at the end of the file.
  int Read(uint64_t offset, void* data, std::size_t size, std::size_t& got, const RealReader& real) const;
  // Writes at offset; a gap left beyond the end reads as zero bytes.
  void Write(uint64_t offset, const void* data, std::size_t size);
  // Puts a real file underneath a file that holds none of its bytes yet, so
  // that Compact can find what it has in common with it.
  void SetReal(std::string realPath, uint64_t realLength);
  // Turns the runs of written bytes that the real file holds, in the same
  // order (as a pack copies what survives), into references to it.
  int Compact(const RealReader& real);

 private:
  struct Piece {
    uint64_t size = 0;
    std::vector<uint8_t> bytes;  // empty: the real file's bytes from realOffset on
    uint64_t realOffset = 0;
    bool real() const { return bytes.empty(); }
  };
  class RealWindow;
  using Pieces = std::map<uint64_t, Piece>;  // by offset, covering [0, length_) without gaps

  // Makes a piece begin at offset (below length_).
  void SplitAt(uint64_t offset);
  void Insert(uint64_t offset, std::vector<uint8_t> bytes);
  // The memory piece at, replaced by real and memory pieces where the real file holds its bytes.
  int CompactPiece(Pieces::iterator at, const RealReader& real);

  Pieces pieces_;
  uint64_t length_ = 0;
  std::string realPath_;
  uint64_t realLength_ = 0;
  std::size_t memory_ = 0;
  bool dirty_ = false;  // memory written since the last Compact
};

}  // namespace tidemark
