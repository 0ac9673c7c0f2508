/*
 * Keeps a file as a map of adjoining pieces and serves reads by walking it. A write first puts its
 * bytes in the spool and only then changes the map through Put, which cuts the pieces at both ends
 * of the range with SplitAt, drops what lies between and enters the new piece. The lookups rely on
 * the pieces covering the file from 0 to length_ without gaps, so an offset below length_ has a
 * piece that holds it.
 */
#include "host/overlay_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/host.h"

namespace tidemark {

OverlayFile::OverlayFile(SpoolFile& spool, std::string realPath, uint64_t realLength)
    : spool_(&spool), length_(realLength), realPath_(std::move(realPath)), realLength_(realLength) {
  // An empty real file gets no piece, as one of size 0 would cover nothing.
  if (realLength > 0) pieces_[0] = Piece{realLength, Source::kReal, 0};
}

// An empty real file left alone passes too: it has no pieces to test and both lengths are 0.
bool OverlayFile::SameAsReal() const {
  return !realPath_.empty() && length_ == realLength_ &&
         std::all_of(pieces_.begin(), pieces_.end(), [](const auto& entry) {
           return entry.second.source == Source::kReal && entry.second.from == entry.first;
         });
}

int OverlayFile::Read(uint64_t offset, void* data, std::size_t size, std::size_t& got,
                      const RealReader& real) const {
  got = 0;
  if (offset >= length_) return dos::kOk;
  const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(size, length_ - offset));
  auto* out = static_cast<uint8_t*>(data);
  auto it = std::prev(pieces_.upper_bound(offset));
  // With pieces at 0 (100 bytes) and 100 (50 bytes), a read of 20 at 90 takes 10 from the first,
  // then 10 from offset 0 of the second.
  for (std::size_t done = 0; done < wanted; ++it) {
    const Piece& piece = it->second;
    const uint64_t within = offset + done - it->first;
    const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(piece.size - within, wanted - done));
    std::size_t read = 0;
    if (piece.source == Source::kReal) {
      if (int code = real(piece.from + within, out + done, take, read)) return code;
    } else if (piece.source == Source::kSpool) {
      if (int code = spool_->Read(piece.from + within, out + done, take)) return code;
      read = take;
    }
    // Zeros, and where a real file was cut short under the run.
    std::memset(out + done + read, 0, take - read);
    done += take;
  }
  got = wanted;
  return dos::kOk;
}

int OverlayFile::Write(uint64_t offset, const void* data, std::size_t size) {
  if (size == 0) return dos::kOk;
  // A rewrite inside bytes already in the spool goes over them there.
  if (offset < length_) {
    auto it = std::prev(pieces_.upper_bound(offset));
    const Piece& piece = it->second;
    if (piece.source == Source::kSpool && offset + size <= it->first + piece.size) {
      return spool_->Rewrite(piece.from + (offset - it->first), data, size);
    }
  }
  uint64_t at = 0;
  // Append comes before both calls of Put, so when it fails the pieces and the length are
  // untouched.
  if (int code = spool_->Append(data, size, at)) return code;
  // With a length of 10, a write of 5 at 14 puts 4 zeros at 10 and makes the length 19.
  if (offset > length_) Put(length_, Piece{offset - length_, Source::kZeros, 0});
  Put(offset, Piece{size, Source::kSpool, at});
  return dos::kOk;
}

void OverlayFile::SplitAt(uint64_t offset) {
  auto it = std::prev(pieces_.upper_bound(offset));
  if (it->first == offset) return;
  Piece& head = it->second;
  const uint64_t headSize = offset - it->first;
  const Piece tail{head.size - headSize, head.source, head.source == Source::kZeros ? 0 : head.from + headSize};
  head.size = headSize;
  pieces_.emplace_hint(std::next(it), offset, tail);
}

void OverlayFile::Put(uint64_t offset, Piece piece) {
  const uint64_t end = offset + piece.size;
  // Putting 20 bytes at 40 into one piece of 100 leaves pieces at 0, 40 and 60, and the erase
  // below drops the one at 40.
  if (offset < length_) SplitAt(offset);
  if (end < length_) SplitAt(end);
  pieces_.erase(pieces_.lower_bound(offset), pieces_.lower_bound(end));
  length_ = std::max(length_, end);
  auto at = pieces_.lower_bound(offset);
  if (at != pieces_.begin()) {
    Piece& before = std::prev(at)->second;
    const bool continues = before.source == piece.source &&
                           (piece.source == Source::kZeros || before.from + before.size == piece.from);
    if (continues) {
      before.size += piece.size;
      return;
    }
  }
  pieces_.emplace_hint(at, offset, piece);
}

}  // namespace tidemark
