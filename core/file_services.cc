// Buffered files, records and text lines over the host, through the error trap.
#include "core/file_services.h"

#include <algorithm>
#include <cstring>

#include "core/buffer_pool.h"
#include "core/error_trap.h"

namespace tidemark {
namespace {

// Read-ahead window and write buffer alike.
constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kMaxView = kBufferSize / 2;
constexpr std::size_t kLineChunk = 64 * 1024;
constexpr uint8_t kCtrlZ = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kRead = "read";
constexpr std::string_view kWrite = "write";

// Performs one host operation; returns 0 or the code of a failure that was let pass.
template <typename Operation>
int Trapped(State& state, const FailedStep& step, Operation operation) {
  CheckInterrupt(state);
  return LetPassOrEndRun(state, operation(), step);
}

// A data transfer on an open file that fails would, if let pass, silently drop
// bytes of a message: whatever its code, such a failure ends the run.
template <typename Operation>
int TrappedData(State& state, const FailedStep& step, Operation operation) {
  CheckInterrupt(state);
  return EndRunOnFailure(state, operation(), step);
}

}  // namespace

// Doubling both sides rounds without fractions. With records of 187 bytes, a length of 280 gives
// 747 / 374 = 1 and 281 gives 749 / 374 = 2; an exact half goes up. recordLength must not be 0.
int64_t RecordCountOf(uint64_t length, uint64_t recordLength) {
  return static_cast<int64_t>((2 * length + recordLength) / (2 * recordLength));
}

File::File(State& state) : state_(state) {}

// Close() clears open_, so this acts only on a file left open. Both results are dropped because an
// exception leaving a destructor would end the process; a caller that must learn of a failed last
// write calls Close() first.
File::~File() {
  if (!open_) return;
  // Unwinding: write out what is buffered as far as the host lets us, without the trap.
  if (pendingSize_ > 0) state_.host.files.Write(handle_, pendingOffset_, pending_.data(), pendingSize_);
  state_.host.files.Close(handle_);
  ReleaseBuffers();
}

void File::Acquire(std::vector<uint8_t>& buffer) {
  if (buffer.empty()) buffer = BufferPool::OfThisThread().Take(kBufferSize);
}

void File::ReleaseBuffers() {
  for (auto* buffer : {&pending_, &cache_}) {
    BufferPool::OfThisThread().Give(std::move(*buffer));
    // A moved-from vector need not be empty, and Acquire takes a new buffer only when it finds an
    // empty one.
    buffer->clear();
  }
}

int File::Open(std::string_view path, OpenMode mode) {
  if (open_) Close();
  FileHandle handle = -1;
  path_ = path;
  // What a later operation on the file was for, should the open be refused.
  purpose_ = mode == OpenMode::kRead ? kRead : kWrite;
  openFailure_ = Trapped(state_, {"open", path_}, [&] { return state_.host.files.Open(path, mode, handle); });
  openHostError_ = openFailure_ != dos::kOk ? state_.host.files.LastError() : 0;
  if (openFailure_ != dos::kOk) return openFailure_;
  handle_ = handle;
  // Set before the length is asked for, so that the destructor closes the handle if that query
  // ends the run with an exception.
  open_ = true;
  pendingSize_ = 0;
  cacheSize_ = 0;
  length_ = 0;
  uint64_t length = 0;
  if (TrappedData(state_, {kRead, path_}, [&] { return state_.host.files.Length(handle_, length); }) == dos::kOk) {
    length_ = length;
  }
  return dos::kOk;
}

void File::OpenOrEndRun(std::string_view path, OpenMode mode) {
  if (Open(path, mode) != dos::kOk) RequireOpen();
}

bool File::RequireOpen() {
  if (open_) return true;
  // The code reported is 52, while openFailure_ and openHostError_, kept by Open, carry the cause
  // of the refusal. OpenOrEndRun comes here too, which is how a let-pass code becomes fatal.
  EndRunOnFailure(state_, dos::kBadFileNumber, {purpose_, path_, openFailure_, openHostError_});
  return false;
}

void File::Close() {
  if (!open_) return;
  FlushWrites();
  TrappedData(state_, {"close", path_}, [&] { return state_.host.files.Close(handle_); });
  open_ = false;
  cacheSize_ = 0;
  ReleaseBuffers();
}

void File::FlushWrites() {
  if (pendingSize_ == 0) return;
  TrappedData(state_, {kWrite, path_},
              [&] { return state_.host.files.Write(handle_, pendingOffset_, pending_.data(), pendingSize_); });
  // If the trap throws, this is not reached: the bytes stay pending and the destructor tries them
  // once more.
  pendingSize_ = 0;
}

std::size_t File::ReadAt(uint64_t offset, void* data, std::size_t size) {
  if (size > kMaxView) {
    if (!RequireOpen()) return 0;
    FlushWrites();
    std::size_t got = 0;
    if (TrappedData(state_, {kRead, path_}, [&] { return state_.host.files.Read(handle_, offset, data, size, got); }) !=
        dos::kOk) {
      return 0;
    }
    return got;
  }
  std::string_view bytes = View(offset, size);
  // An empty view may have no storage behind it at all.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return bytes.size();
}

std::string_view File::View(uint64_t offset, std::size_t size) {
  if (!RequireOpen() || size == 0) return {};
  if (pendingSize_ > 0 && offset < pendingOffset_ + pendingSize_ && pendingOffset_ < offset + size) {
    FlushWrites();
  }
  bool cached = cacheSize_ > 0 && offset >= cacheOffset_ && offset + size <= cacheOffset_ + cacheSize_;
  if (!cached) {
    Acquire(cache_);
    std::size_t got = 0;
    // Cleared before the read, which may overwrite the buffer: after a failure the old offset and
    // size must not describe its contents.
    cacheSize_ = 0;
    // Ahead of what is asked only as far as the file reaches: a window that
    // runs past the end costs the host one more read, which finds nothing.
    const auto window =
        static_cast<std::size_t>(std::clamp<uint64_t>(length_ > offset ? length_ - offset : 0, size, kBufferSize));
    // With length_ at 1000, a request for 50 bytes at 900 reads 100. The size asked is the lower
    // bound of the window, so a request past length_ still goes to the host and can find bytes
    // another process has added.
    if (TrappedData(state_, {kRead, path_},
                    [&] { return state_.host.files.Read(handle_, offset, cache_.data(), window, got); }) != dos::kOk) {
      return {};
    }
    cacheOffset_ = offset;
    cacheSize_ = got;
  }
  // A short read can leave less than was asked: with 100 bytes held from 900 on, a request for 187
  // at 900 returns 100. The comparison comes before the subtraction because unsigned values would
  // wrap.
  uint64_t available = cacheOffset_ + cacheSize_ > offset ? cacheOffset_ + cacheSize_ - offset : 0;
  std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(size, available));
  return {reinterpret_cast<const char*>(cache_.data() + (offset - cacheOffset_)), count};
}

void File::WriteAt(uint64_t offset, const void* data, std::size_t size) {
  if (!RequireOpen() || size == 0) return;
  const auto* in = static_cast<const uint8_t*>(data);
  // Keep the read-ahead window true to what the file will hold.
  uint64_t end = offset + size;
  if (cacheSize_ > 0 && offset < cacheOffset_ + cacheSize_ && cacheOffset_ < end) {
    uint64_t from = std::max(offset, cacheOffset_);
    uint64_t to = std::min(end, cacheOffset_ + cacheSize_);
    std::memcpy(cache_.data() + (from - cacheOffset_), in + (from - offset), to - from);
  }
  // pending_ stays one contiguous run. With 1000 to 1187 pending, a write inside that range
  // overwrites it, 187 bytes at 1187 extend it to 1374, and a write at 5000 flushes it and starts
  // a new run. Flushing first also keeps a large direct write behind the earlier ones.
  uint64_t pendingEnd = pendingOffset_ + pendingSize_;
  if (pendingSize_ > 0 && offset >= pendingOffset_ && end <= pendingEnd) {
    std::memcpy(pending_.data() + (offset - pendingOffset_), in, size);
  } else if (pendingSize_ > 0 && offset == pendingEnd && pendingSize_ + size <= kBufferSize) {
    std::memcpy(pending_.data() + pendingSize_, in, size);
    pendingSize_ += size;
  } else {
    FlushWrites();
    if (size >= kBufferSize) {
      TrappedData(state_, {kWrite, path_}, [&] { return state_.host.files.Write(handle_, offset, in, size); });
    } else {
      Acquire(pending_);
      pendingOffset_ = offset;
      std::memcpy(pending_.data(), in, size);
      pendingSize_ = size;
    }
  }
  // Counts bytes still pending, so that a following Append lands behind them. Overwriting the
  // middle of the file leaves the length alone.
  length_ = std::max(length_, end);
}

void File::Sync() {
  if (!RequireOpen()) return;
  FlushWrites();
  TrappedData(state_, {kWrite, path_}, [&] { return state_.host.files.Sync(handle_); });
}

int64_t RecordFile::RecordCount() { return RecordCountOf(file_.Length(), length_); }

void RecordFile::Read(int64_t record, void* data) {
  // Records count from 1: with a length of 187, record 3 starts at byte 374. Record 0 is not
  // allowed, as the cast would turn -1 into a huge offset.
  std::size_t got = file_.ReadAt(static_cast<uint64_t>(record - 1) * length_, data, length_);
  std::memset(static_cast<uint8_t*>(data) + got, 0, length_ - got);
}

void RecordFile::Write(int64_t record, const void* data) {
  file_.WriteAt(static_cast<uint64_t>(record - 1) * length_, data, length_);
}

int TextReader::Open(std::string_view path) {
  position_ = 0;
  bufferPos_ = 0;
  buffer_.clear();
  sawEnd_ = false;
  if (int code = file_.Open(path, OpenMode::kRead)) return code;
  end_ = file_.Length();
  // The UTF-8 byte-order mark an editor may put first is no part of the first line.
  if (file_.View(0, kByteOrderMark.size()) == kByteOrderMark) position_ = kByteOrderMark.size();
  return dos::kOk;
}

void TextReader::OpenOrEndRun(std::string_view path) {
  if (Open(path) != dos::kOk) file_.RequireOpen();
}

bool TextReader::Fill() {
  if (sawEnd_) return false;
  // A file of 100000 bytes comes in as 65536, then 34464; the next call gets a chunk of 0, asks
  // the host for nothing and sets sawEnd_.
  std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(kLineChunk, end_ - position_));
  buffer_.resize(chunk);
  std::size_t got = chunk == 0 ? 0 : file_.ReadAt(position_, buffer_.data(), chunk);
  buffer_.resize(got);
  bufferPos_ = 0;
  position_ += got;
  if (got == 0) sawEnd_ = true;
  auto ctrlZ = std::find(buffer_.begin(), buffer_.end(), kCtrlZ);
  if (ctrlZ != buffer_.end()) {
    buffer_.erase(ctrlZ, buffer_.end());
    sawEnd_ = true;
  }
  return !buffer_.empty();
}

bool TextReader::AtEnd() {
  // The test also does the loading: ReadLine relies on it to bring in the next chunk once the
  // buffer is used up.
  while (bufferPos_ >= buffer_.size()) {
    if (!file_.RequireOpen()) return true;
    if (!Fill()) return true;
  }
  return false;
}

std::string TextReader::ReadLine() {
  std::string line;
  if (AtEnd()) {
    EndRunOnFailure(file_.state(), dos::kInputPastEnd, {kRead, file_.path()});
    return line;
  }
  // A line may span several chunks, so pieces gather in line until a newline turns up. The CR is
  // taken off the gathered line, not the buffer, which also covers a CR ending one chunk with its
  // LF opening the next. Only one CR goes, and a last line without LF keeps its own.
  while (!AtEnd()) {
    auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(bufferPos_);
    auto newline = std::find(begin, buffer_.end(), '\n');
    line.append(begin, newline);
    bufferPos_ = static_cast<std::size_t>(newline - buffer_.begin());
    if (newline != buffer_.end()) {
      ++bufferPos_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      break;
    }
  }
  return line;
}

int DeleteFile(State& state, std::string_view path) {
  return Trapped(state, {"delete", path}, [&] { return state.host.files.Remove(path); });
}

int RenameFile(State& state, std::string_view from, std::string_view to) {
  return Trapped(state, {"rename", from}, [&] { return state.host.files.Rename(from, to); });
}

int ReplaceFile(State& state, std::string_view from, std::string_view to) {
  return Trapped(state, {"replace", to}, [&] { return state.host.files.Replace(from, to); });
}

int StatFile(State& state, std::string_view path, FileStat& stat, Ask ask) {
  return Trapped(state, {"find", path}, [&] { return StatOf(state.host.files, path, stat, ask); });
}

std::optional<FileStat> StatIfPresent(State& state, std::string_view path, Ask ask) {
  FileStat stat;
  const int code = StatFile(state, path, stat, ask);
  if (code == dos::kOk) return stat;
  // Other codes the trap let pass are not taken for absence: they fall through to the throw, and
  // so does a file reported missing that the second look finds after all.
  if (code == dos::kFileNotFound && TestPresence(state, path) == dos::kFileNotFound) return std::nullopt;
  throw FatalError(code, state.location, {"find", path}, state.host.files.LastError());
}

int CheckWritableDirectory(State& state, std::string_view path) {
  return Trapped(state, {kWrite, path}, [&] { return state.host.files.CheckDirectoryWritable(path); });
}

int SyncFileSystemOf(State& state, std::string_view path) {
  return Trapped(state, {kWrite, path}, [&] { return state.host.files.SyncFileSystem(path); });
}

int TestPresence(State& state, std::string_view path) {
  return Trapped(state, {"find", path}, [&] { return PresenceOf(state.host.files, path); });
}

int SyncDirectoryOf(State& state, std::string_view path) {
  return Trapped(state, {kWrite, path}, [&] { return state.host.files.SyncDirectory(path); });
}

int LinkFile(State& state, std::string_view from, std::string_view to) {
  CheckInterrupt(state);
  // Called outside Trapped because 5 is not a let-pass code and would end the run there. That is
  // also why the interrupt check is made by hand above.
  const int code = state.host.files.Link(from, to);
  // No failure: the caller renames instead.
  if (code == dos::kIllegalFunctionCall) return code;
  return LetPassOrEndRun(state, code, {"link", from});
}

uint64_t FreeSpaceOf(State& state, std::string_view path) {
  uint64_t bytes = 0;
  // Trapped hands let-pass codes back; the outer call makes those fatal too, so a failed query is
  // not mistaken for 0 bytes free.
  EndRunOnFailure(state, Trapped(state, {"find", path}, [&] { return state.host.files.FreeSpace(path, bytes); }),
                  {"find", path});
  return bytes;
}

int CopyPermissions(State& state, std::string_view model, std::string_view path) {
  return Trapped(state, {kWrite, path}, [&] { return state.host.files.CopyPermissions(model, path); });
}

}  // namespace tidemark
