// The bytes of one file as a dry run sees them: ranges the run wrote, held in
// memory, and ranges of a real file's bytes. A real file the run only reads,
// or renames, costs no memory; one it rewrites costs what it wrote that is
// not found in the real file (Compact turns what is found into references,
// with the few bytes that differ inside a run kept as patches).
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
  // Bytes of a real piece that differ from the real file, from `at` up to the next patch's bytes.
  struct Patch {
    uint32_t at = 0;       // offset in the piece
    uint32_t literal = 0;  // where its bytes begin in the piece's bytes
  };
  struct Piece {
    uint64_t size = 0;
    std::vector<uint8_t> bytes;  // a piece in memory: its bytes; a real piece: its patches' bytes
    uint64_t realOffset = 0;     // a real piece: the real file's bytes from here on, but for its patches
    std::vector<Patch> patches{};  // in order of offset
    bool real() const { return bytes.empty() || !patches.empty(); }
    std::size_t Cost() const { return bytes.size() + patches.size() * sizeof(Patch); }
    std::size_t PatchSize(std::size_t index) const;
    // Copies the patches' bytes that fall in [from, from + size) of the piece to out.
    void ApplyPatches(uint64_t from, std::size_t size, uint8_t* out) const;
    // Moves the patches from offset on to tail, which begins there.
    void SplitPatches(uint64_t offset, Piece& tail);
  };
  class RealWindow;
  using Pieces = std::map<uint64_t, Piece>;  // by offset, covering [0, length_) without gaps

  // Makes a piece begin at offset (below length_).
  void SplitAt(uint64_t offset);
  void Insert(uint64_t offset, std::vector<uint8_t> bytes);
  // The memory piece at, replaced by real and memory pieces where the real file holds its bytes.
  int CompactPiece(Pieces::iterator at, const RealReader& real);
  // Grows the real piece ending at source over the bytes from done on that the real file holds
  // there, with patches over short differences.
  int Extend(RealWindow& window, Piece& piece, const std::vector<uint8_t>& bytes, std::size_t& done,
             uint64_t& source);

  Pieces pieces_;
  uint64_t length_ = 0;
  std::string realPath_;
  uint64_t realLength_ = 0;
  std::size_t memory_ = 0;
  bool dirty_ = false;  // memory written since the last Compact
};

}  // namespace tidemark
