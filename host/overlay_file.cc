#include "host/overlay_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/host.h"

namespace tidemark {
namespace {

// Equal runs are found in blocks of this size, read from the real file in chunks.
constexpr std::size_t kBlock = 4096;
constexpr std::size_t kChunk = 16 * kBlock;

}  // namespace

OverlayFile::OverlayFile(std::string realPath, uint64_t realLength)
    : length_(realLength), realPath_(std::move(realPath)), realLength_(realLength) {
  if (realLength > 0) pieces_[0] = Piece{realLength, {}};
}

bool OverlayFile::HasRealBytes() const {
  return std::any_of(pieces_.begin(), pieces_.end(), [](const auto& entry) { return entry.second.real(); });
}

bool OverlayFile::SameAsReal() const { return !realPath_.empty() && length_ == realLength_ && memory_ == 0; }

int OverlayFile::Read(uint64_t offset, void* data, std::size_t size, std::size_t& got,
                      const RealReader& real) const {
  got = 0;
  if (offset >= length_) return dos::kOk;
  const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(size, length_ - offset));
  auto* out = static_cast<uint8_t*>(data);
  auto it = std::prev(pieces_.upper_bound(offset));
  std::size_t done = 0;
  while (done < wanted) {
    const uint64_t within = offset + done - it->first;
    const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(it->second.size - within, wanted - done));
    if (it->second.real()) {
      std::size_t read = 0;
      if (int code = real(it->first + within, out + done, take, read)) return code;
      // A real file cut short under the run reads as zero bytes where it ended.
      std::memset(out + done + read, 0, take - read);
    } else {
      std::memcpy(out + done, it->second.bytes.data() + within, take);
    }
    done += take;
    ++it;
  }
  got = wanted;
  return dos::kOk;
}

void OverlayFile::SplitAt(uint64_t offset) {
  auto it = std::prev(pieces_.upper_bound(offset));
  if (it->first == offset) return;
  Piece& head = it->second;
  const uint64_t headSize = offset - it->first;
  Piece tail{head.size - headSize, {}};
  if (!head.real()) {
    tail.bytes.assign(head.bytes.begin() + static_cast<std::ptrdiff_t>(headSize), head.bytes.end());
    head.bytes.resize(static_cast<std::size_t>(headSize));
  }
  head.size = headSize;
  pieces_.emplace_hint(std::next(it), offset, std::move(tail));
}

void OverlayFile::Insert(uint64_t offset, std::vector<uint8_t> bytes) {
  const uint64_t end = offset + bytes.size();
  if (offset < length_) SplitAt(offset);
  if (end < length_) SplitAt(end);
  auto first = pieces_.lower_bound(offset);
  auto last = pieces_.lower_bound(end);
  for (auto it = first; it != last; ++it) memory_ -= it->second.bytes.size();
  pieces_.erase(first, last);
  memory_ += bytes.size();
  length_ = std::max(length_, end);
  // Sequential writes grow one piece instead of making many.
  auto at = pieces_.lower_bound(offset);
  if (at != pieces_.begin()) {
    auto before = std::prev(at);
    if (!before->second.real() && before->first + before->second.size == offset) {
      before->second.bytes.insert(before->second.bytes.end(), bytes.begin(), bytes.end());
      before->second.size += bytes.size();
      return;
    }
  }
  const uint64_t size = bytes.size();
  pieces_.emplace_hint(at, offset, Piece{size, std::move(bytes)});
}

void OverlayFile::Write(uint64_t offset, const void* data, std::size_t size) {
  if (size == 0) return;
  dirty_ = true;
  const auto* in = static_cast<const uint8_t*>(data);
  if (offset > length_) Insert(length_, std::vector<uint8_t>(static_cast<std::size_t>(offset - length_), 0));
  // A rewrite inside a range already held is a copy in place.
  if (offset < length_) {
    auto it = std::prev(pieces_.upper_bound(offset));
    Piece& piece = it->second;
    if (!piece.real() && offset + size <= it->first + piece.size) {
      std::memcpy(piece.bytes.data() + (offset - it->first), in, size);
      return;
    }
  }
  Insert(offset, std::vector<uint8_t>(in, in + size));
}

void OverlayFile::SetReal(std::string realPath, uint64_t realLength) {
  realPath_ = std::move(realPath);
  realLength_ = realLength;
  dirty_ = true;
}

int OverlayFile::Compact(const RealReader& real) {
  if (!dirty_ || realPath_.empty()) return dos::kOk;
  for (auto it = pieces_.begin(); it != pieces_.end();) {
    const uint64_t next = it->first + it->second.size;
    if (!it->second.real()) {
      if (int code = CompactPiece(it, real)) return code;
    }
    it = pieces_.lower_bound(next);
  }
  dirty_ = false;
  return dos::kOk;
}

int OverlayFile::CompactPiece(Pieces::iterator at, const RealReader& real) {
  const uint64_t start = at->first;
  if (start >= realLength_) return dos::kOk;
  const std::vector<uint8_t>& bytes = at->second.bytes;
  const std::size_t comparable = static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), realLength_ - start));
  std::vector<bool> equal((comparable + kBlock - 1) / kBlock);
  std::vector<uint8_t> chunk(kChunk);
  bool anyEqual = false;
  for (std::size_t offset = 0; offset < comparable; offset += kChunk) {
    const std::size_t size = std::min(kChunk, comparable - offset);
    std::size_t got = 0;
    if (int code = real(start + offset, chunk.data(), size, got)) return code;
    for (std::size_t block = 0; block < size; block += kBlock) {
      const std::size_t length = std::min({kBlock, size - block, got > block ? got - block : 0});
      const bool same = length == std::min(kBlock, size - block) &&
                        std::memcmp(chunk.data() + block, bytes.data() + offset + block, length) == 0;
      equal[(offset + block) / kBlock] = same;
      anyEqual = anyEqual || same;
    }
  }
  if (!anyEqual) return dos::kOk;
  Piece piece = std::move(at->second);
  pieces_.erase(at);
  memory_ -= piece.bytes.size();
  // Runs of blocks alike in kind become one piece each; the end beyond the real file stays in memory.
  const std::size_t size = piece.bytes.size();
  auto same = [&](std::size_t pos) { return pos < comparable && equal[pos / kBlock]; };
  auto nextBoundary = [&](std::size_t pos) {
    std::size_t end = (pos / kBlock + 1) * kBlock;
    if (pos < comparable) end = std::min(end, comparable);
    return std::min(end, size);
  };
  for (std::size_t runStart = 0; runStart < size;) {
    const bool kind = same(runStart);
    std::size_t runEnd = nextBoundary(runStart);
    while (runEnd < size && same(runEnd) == kind) runEnd = nextBoundary(runEnd);
    if (kind) {
      pieces_.emplace(start + runStart, Piece{runEnd - runStart, {}});
    } else {
      std::vector<uint8_t> held(piece.bytes.begin() + static_cast<std::ptrdiff_t>(runStart),
                                piece.bytes.begin() + static_cast<std::ptrdiff_t>(runEnd));
      memory_ += held.size();
      pieces_.emplace(start + runStart, Piece{held.size(), std::move(held)});
    }
    runStart = runEnd;
  }
  return dos::kOk;
}

}  // namespace tidemark
