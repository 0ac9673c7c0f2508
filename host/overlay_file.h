// The bytes of one file as a dry run sees them: pieces that are a real file's
// bytes, bytes the run wrote (kept in the spool file, not in memory) or zeros
// (a gap written past the end). Memory holds only the list of pieces: one for
// each write that does not continue the file's previous write in the spool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "host/spool_file.h"

namespace tidemark {

class OverlayFile {
 public:
  // Reads the real file's bytes at an offset; returns 0 or a DOS code.
  using RealReader = std::function<int(uint64_t offset, void* data, std::size_t size, std::size_t& got)>;

  // An empty file that no real file backs.
  explicit OverlayFile(SpoolFile& spool) : spool_(&spool) {}
  // The whole of a real file of realLength bytes.
  OverlayFile(SpoolFile& spool, std::string realPath, uint64_t realLength);

  uint64_t length() const { return length_; }
  // The DOS path of the real file underneath, or "" when none.
  const std::string& realPath() const { return realPath_; }
  // The file reads as the real file, all of it, and nothing of it is in the spool.
  bool SameAsReal() const;
  std::size_t PieceCount() const { return pieces_.size(); }

  // Reads up to size bytes at offset; got is short only at the end of the file.
  int Read(uint64_t offset, void* data, std::size_t size, std::size_t& got, const RealReader& real) const;
  // Writes at offset; a gap left beyond the end reads as zero bytes. 0 or the spool's DOS code, and
  // then the file is as it was.
  int Write(uint64_t offset, const void* data, std::size_t size);

 private:
  enum class Source { kReal, kSpool, kZeros };
  struct Piece {
    uint64_t size = 0;
    Source source = Source::kZeros;
    uint64_t from = 0;  // the offset in the real file or the spool where the piece's bytes begin
  };
  using Pieces = std::map<uint64_t, Piece>;  // by offset, covering [0, length_) without gaps

  // Makes a piece begin at offset (below length_).
  void SplitAt(uint64_t offset);
  // Puts piece at offset in place of what covered its range there, joined to the piece before it
  // when it continues that piece's bytes.
  void Put(uint64_t offset, Piece piece);

  SpoolFile* spool_;
  Pieces pieces_;
  uint64_t length_ = 0;
  std::string realPath_;
  uint64_t realLength_ = 0;
};

}  // namespace tidemark
