#include "host/overlay_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "host/host.h"

namespace tidemark {
namespace {

// A run shorter than this stays in memory; it is also what a search looks for.
constexpr std::size_t kMinRun = 64;
// How far past the expected place a search goes: beyond the longest text of a message and then some.
constexpr std::size_t kSearchReach = 256 * 1024;
constexpr std::size_t kMaxMisses = 8;
// What a piece costs to keep beyond its bytes.
constexpr std::size_t kPieceCost = 128;
constexpr std::size_t kChunk = 64 * 1024;
// A difference this short inside a run, with this many equal bytes after it, is a patch in the run
// (a header record written again with a new text position).
constexpr std::size_t kMaxPatch = 16;
constexpr std::size_t kResume = 32;
// A difference whose bytes are found this near further on is a dropped record, not a patch.
constexpr std::size_t kRealignReach = 4096;
// Patch offsets are 32 bits wide.
constexpr uint64_t kMaxPatchedPiece = uint64_t{1} << 31;

}  // namespace

// Reads of the real file for a compaction, kept in one buffer.
class OverlayFile::RealWindow {
 public:
  RealWindow(const RealReader& real, uint64_t realLength) : real_(real), realLength_(realLength) {}

  // How many bytes at source equal data (up to size).
  int Matching(uint64_t source, const uint8_t* data, std::size_t size, std::size_t& same) {
    same = 0;
    while (same < size && source + same < realLength_) {
      const uint8_t* bytes = nullptr;
      std::size_t available = 0;
      if (int code = Load(source + same, kChunk, bytes, available)) return code;
      const std::size_t length = std::min(available, size - same);
      const auto differ = std::mismatch(bytes, bytes + length, data + same).first;
      same += static_cast<std::size_t>(differ - bytes);
      if (differ != bytes + length || available == 0) break;
    }
    return dos::kOk;
  }

  // The first offset from `from` within reach where size bytes equal data; 0 when none.
  int Find(uint64_t from, const uint8_t* data, std::size_t size, std::size_t reach, uint64_t& at) {
    at = 0;
    if (from + size > realLength_) return dos::kOk;
    const uint8_t* bytes = nullptr;
    std::size_t available = 0;
    if (int code = Load(from, reach + size, bytes, available)) return code;
    const auto hit = std::search(bytes, bytes + available, std::boyer_moore_horspool_searcher(data, data + size));
    if (hit != bytes + available) at = from + static_cast<uint64_t>(hit - bytes);
    return dos::kOk;
  }

 private:
  // The real bytes from offset on, as many as the buffer holds of the size wanted.
  int Load(uint64_t offset, std::size_t size, const uint8_t*& bytes, std::size_t& available) {
    if (offset < start_ || offset + std::min<uint64_t>(size, realLength_ - offset) > start_ + buffer_.size()) {
      buffer_.resize(static_cast<std::size_t>(std::min<uint64_t>(std::max(size, kChunk), realLength_ - offset)));
      std::size_t got = 0;
      if (int code = real_(offset, buffer_.data(), buffer_.size(), got)) return code;
      buffer_.resize(got);
      start_ = offset;
    }
    bytes = buffer_.data() + (offset - start_);
    available = static_cast<std::size_t>(std::min<uint64_t>(size, start_ + buffer_.size() - offset));
    return dos::kOk;
  }

  const RealReader& real_;
  uint64_t realLength_;
  uint64_t start_ = 0;
  std::vector<uint8_t> buffer_;
};

OverlayFile::OverlayFile(std::string realPath, uint64_t realLength)
    : length_(realLength), realPath_(std::move(realPath)), realLength_(realLength) {
  if (realLength > 0) pieces_[0] = Piece{realLength, {}};
}

bool OverlayFile::HasRealBytes() const {
  return std::any_of(pieces_.begin(), pieces_.end(), [](const auto& entry) { return entry.second.real(); });
}

bool OverlayFile::SameAsReal() const {
  return !realPath_.empty() && length_ == realLength_ &&
         std::all_of(pieces_.begin(), pieces_.end(), [](const auto& entry) {
           const Piece& piece = entry.second;
           return piece.real() && piece.patches.empty() && piece.realOffset == entry.first;
         });
}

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
      if (int code = real(it->second.realOffset + within, out + done, take, read)) return code;
      // A real file cut short under the run reads as zero bytes where it ended.
      std::memset(out + done + read, 0, take - read);
      it->second.ApplyPatches(within, take, out + done);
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
  Piece tail{head.size - headSize, {}, head.realOffset + headSize};
  const std::size_t cost = head.Cost();
  if (!head.real()) {
    tail.bytes.assign(head.bytes.begin() + static_cast<std::ptrdiff_t>(headSize), head.bytes.end());
    head.bytes.resize(static_cast<std::size_t>(headSize));
  } else {
    head.SplitPatches(headSize, tail);
  }
  memory_ += head.Cost() + tail.Cost() - cost;
  head.size = headSize;
  pieces_.emplace_hint(std::next(it), offset, std::move(tail));
}

void OverlayFile::Insert(uint64_t offset, std::vector<uint8_t> bytes) {
  const uint64_t end = offset + bytes.size();
  if (offset < length_) SplitAt(offset);
  if (end < length_) SplitAt(end);
  auto first = pieces_.lower_bound(offset);
  auto last = pieces_.lower_bound(end);
  for (auto it = first; it != last; ++it) memory_ -= it->second.Cost();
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

// A pack writes the surviving texts and records of a board in their old
// order, so a run of written bytes is found in the real file at or after the
// place where the previous one was: the match is looked for there first, then
// a little further on, and given up after a few misses.
int OverlayFile::CompactPiece(Pieces::iterator at, const RealReader& real) {
  const uint64_t start = at->first;
  const std::vector<uint8_t>& bytes = at->second.bytes;
  uint64_t source = start;  // where in the real file the bytes at `done` are looked for
  if (at != pieces_.begin()) {
    const Piece& before = std::prev(at)->second;
    if (before.real()) source = before.realOffset + before.size;
  }
  RealWindow window(real, realLength_);
  std::vector<Piece> found;
  std::size_t done = 0, held = 0, misses = 0;
  auto keepHeld = [&](std::size_t end) {
    if (end > held) found.push_back(Piece{end - held, std::vector<uint8_t>(bytes.begin() + held, bytes.begin() + end)});
    held = end;
  };
  while (done + kMinRun <= bytes.size() && misses < kMaxMisses) {
    std::size_t same = 0;
    if (int code = window.Matching(source, bytes.data() + done, bytes.size() - done, same)) return code;
    if (same >= kMinRun) {
      keepHeld(done);
      Piece piece{same, {}, source};
      done += same;
      source += same;
      if (int code = Extend(window, piece, bytes, done, source)) return code;
      found.push_back(std::move(piece));
      held = done;
      continue;
    }
    uint64_t next = 0;
    if (int code = window.Find(source + 1, bytes.data() + done, kMinRun, kSearchReach, next)) return code;
    if (next != 0) {
      source = next;
    } else {
      ++misses;
      done += kMinRun;
    }
  }
  keepHeld(bytes.size());
  std::size_t kept = 0;
  for (const Piece& piece : found) kept += piece.Cost();
  // Small pieces cost more to keep apart than they save.
  const std::size_t total = bytes.size();
  if (total - kept < found.size() * kPieceCost) return dos::kOk;
  pieces_.erase(at);
  memory_ -= total - kept;
  uint64_t offset = start;
  for (Piece& piece : found) {
    const uint64_t size = piece.size;
    pieces_.emplace(offset, std::move(piece));
    offset += size;
  }
  return dos::kOk;
}

// A short difference counts as a patch where the real file's bytes go on
// matching right after it, unless the bytes are found a little further on
// (records alike but for a few fields would otherwise match out of step);
// anything else ends the run.
int OverlayFile::Extend(RealWindow& window, Piece& piece, const std::vector<uint8_t>& bytes, std::size_t& done,
                        uint64_t& source) {
  while (done < bytes.size() && piece.size < kMaxPatchedPiece) {
    if (done + kMinRun <= bytes.size()) {
      uint64_t further = 0;
      if (int code = window.Find(source + 1, bytes.data() + done, kMinRun, kRealignReach, further)) return code;
      if (further != 0) return dos::kOk;
    }
    std::size_t skip = 0, same = 0;
    for (std::size_t k = 1; k <= kMaxPatch && done + k + kResume <= bytes.size() && skip == 0; ++k) {
      if (int code = window.Matching(source + k, bytes.data() + done + k, kResume, same)) return code;
      if (same == kResume) skip = k;
    }
    if (skip == 0) return dos::kOk;
    piece.patches.push_back(Patch{static_cast<uint32_t>(piece.size), static_cast<uint32_t>(piece.bytes.size())});
    piece.bytes.insert(piece.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(done),
                       bytes.begin() + static_cast<std::ptrdiff_t>(done + skip));
    if (int code = window.Matching(source + skip, bytes.data() + done + skip, bytes.size() - done - skip, same)) {
      return code;
    }
    piece.size += skip + same;
    done += skip + same;
    source += skip + same;
  }
  return dos::kOk;
}

std::size_t OverlayFile::Piece::PatchSize(std::size_t index) const {
  const std::size_t end = index + 1 < patches.size() ? patches[index + 1].literal : bytes.size();
  return end - patches[index].literal;
}

void OverlayFile::Piece::ApplyPatches(uint64_t from, std::size_t size, uint8_t* out) const {
  auto after = std::upper_bound(patches.begin(), patches.end(), from,
                                [](uint64_t offset, const Patch& patch) { return offset < patch.at; });
  for (auto it = after == patches.begin() ? after : std::prev(after); it != patches.end() && it->at < from + size;
       ++it) {
    const std::size_t index = static_cast<std::size_t>(it - patches.begin());
    const uint64_t begin = std::max<uint64_t>(it->at, from);
    const uint64_t end = std::min<uint64_t>(it->at + PatchSize(index), from + size);
    if (begin < end) {
      std::memcpy(out + (begin - from), bytes.data() + it->literal + (begin - it->at), end - begin);
    }
  }
}

void OverlayFile::Piece::SplitPatches(uint64_t offset, Piece& tail) {
  std::size_t keep = 0;  // patches that begin before offset
  while (keep < patches.size() && patches[keep].at < offset) ++keep;
  std::size_t cut = keep < patches.size() ? patches[keep].literal : bytes.size();  // the tail's first byte
  if (keep > 0 && patches[keep - 1].at + PatchSize(keep - 1) > offset) {
    cut = patches[keep - 1].literal + (offset - patches[keep - 1].at);
    tail.patches.push_back(Patch{0, 0});
  }
  for (std::size_t i = keep; i < patches.size(); ++i) {
    tail.patches.push_back(Patch{static_cast<uint32_t>(patches[i].at - offset),
                                 static_cast<uint32_t>(patches[i].literal - cut)});
  }
  tail.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end());
  bytes.resize(cut);
  patches.resize(keep);
}

}  // namespace tidemark
