// File services routed through the error trap, with buffering so that record
// and byte access costs what a plain copy costs. A let-pass failure (53, 58,
// 64, 75, 76) leaves the operation without effect and comes back as its code;
// any other ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tidemark {

// A file length divided by the record length, rounded to the nearest whole number.
int64_t RecordCountOf(uint64_t length, uint64_t recordLength);

class File {
 public:
  explicit File(State& state);
  ~File();  // closes; while unwinding, buffered data is written out as far as it goes
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // 0, or the let-pass code of a failed open: the file then stays unopened
  // and every later operation on it fails with 52.
  [[nodiscard]] int Open(std::string_view path, OpenMode mode);
  // Opens a file the step cannot do without: a let-pass failure ends the run
  // with 52, as the first use of the unopened file would.
  void OpenOrEndRun(std::string_view path, OpenMode mode);
  // True when open; otherwise ends the run with 52, naming the refused open
  // (false only while the run is already ending).
  bool RequireOpen();
  State& state() { return state_; }
  // The path of the last open, as given.
  const std::string& path() const { return path_; }
  void Close();

  // Pending writes included; 0 when the file is not open.
  uint64_t Length() const { return open_ ? length_ : 0; }
  // Reads up to size bytes at offset (from 0); returns the count read, short at the end.
  std::size_t ReadAt(uint64_t offset, void* data, std::size_t size);
  // The bytes at offset in place, without a copy: valid until the next
  // operation on this file, short at the end, and size at most 128 KiB.
  std::string_view View(uint64_t offset, std::size_t size);
  // Drops the bytes read ahead, so that the next read sees what another
  // process has written to the file since.
  void ForgetReadAhead() { cacheSize_ = 0; }
  void WriteAt(uint64_t offset, const void* data, std::size_t size);
  void Append(const void* data, std::size_t size) { WriteAt(Length(), data, size); }
  // Writes out what is buffered and has the host put the file on stable storage.
  void Sync();

 private:
  void FlushWrites();
  void Acquire(std::vector<uint8_t>& buffer);
  void ReleaseBuffers();

  State& state_;
  FileHandle handle_ = -1;
  bool open_ = false;
  std::string path_;
  std::string_view purpose_;  // "read" or "write", by the mode of the last open
  int openFailure_ = 0;       // the let-pass code that refused the last open, or 0
  int openHostError_ = 0;     // the host's reason (errno) for that refusal, or 0
  uint64_t length_ = 0;  // logical length, pending writes included
  // One contiguous run of writes not yet given to the host.
  std::vector<uint8_t> pending_;
  std::size_t pendingSize_ = 0;
  uint64_t pendingOffset_ = 0;
  // A window of the file read ahead.
  std::vector<uint8_t> cache_;
  uint64_t cacheOffset_ = 0;
  std::size_t cacheSize_ = 0;
};

// Fixed-length records numbered from 1 on top of a File.
class RecordFile {
 public:
  RecordFile(State& state, std::size_t recordLength) : file_(state), length_(recordLength) {}
  [[nodiscard]] int Open(std::string_view path, OpenMode mode = OpenMode::kReadWrite) { return file_.Open(path, mode); }
  void OpenOrEndRun(std::string_view path, OpenMode mode = OpenMode::kReadWrite) { file_.OpenOrEndRun(path, mode); }
  void Close() { file_.Close(); }
  File& file() { return file_; }
  // The file's length divided by the record length, rounded to the nearest whole number.
  int64_t RecordCount();
  // A record that reaches past the end of the file reads as zero bytes there.
  void Read(int64_t record, void* data);
  void Write(int64_t record, const void* data);

 private:
  File file_;
  std::size_t length_;
};

// Lines of a text file. Lines end in CR LF or LF alone; a Ctrl-Z byte ends
// the file; a last line without a line end still counts; a UTF-8 byte-order
// mark at the start is skipped.
class TextReader {
 public:
  explicit TextReader(State& state) : file_(state) {}
  // Only what the file held when it was opened is read: a file that grows
  // meanwhile (a log that is also the control file) cannot keep the reader going.
  [[nodiscard]] int Open(std::string_view path);
  void OpenOrEndRun(std::string_view path);
  void Close() { file_.Close(); }
  bool AtEnd();
  // Reading past the end fails with 62.
  std::string ReadLine();

 private:
  bool Fill();
  File file_;
  uint64_t position_ = 0;
  uint64_t end_ = 0;
  std::vector<uint8_t> buffer_;
  std::size_t bufferPos_ = 0;
  bool sawEnd_ = false;
};

// Each returns 0 or the let-pass code: a file that does not exist gives 53.
[[nodiscard]] int DeleteFile(State& state, std::string_view path);
[[nodiscard]] int RenameFile(State& state, std::string_view from, std::string_view to);
// Gives from the name to in one step, replacing the file there.
[[nodiscard]] int ReplaceFile(State& state, std::string_view from, std::string_view to);
// The facts of a file (size, modification time, identity, kind, and those asked for); 0 or the code let pass.
[[nodiscard]] int StatFile(State& state, std::string_view path, FileStat& stat, Ask ask = Ask::kBasics);
// The facts of a file that is there, or nothing when it is not. A report of
// "not there" is believed only when a second look agrees, and any other
// failure ends the run: a pack that takes a present file for a missing one
// would swap half a board.
std::optional<FileStat> StatIfPresent(State& state, std::string_view path, Ask ask = Ask::kBasics);
// 0 when files can be created, renamed and deleted in the directory that holds path.
[[nodiscard]] int CheckWritableDirectory(State& state, std::string_view path);
// Puts everything written on the file system that holds path on stable storage.
[[nodiscard]] int SyncFileSystemOf(State& state, std::string_view path);
// Presence test: 58 when the file exists, otherwise the code of what is wrong
// (53, 76, 64, 75); the code passes through the trap like any failure.
[[nodiscard]] int TestPresence(State& state, std::string_view path);
// Puts the directory entries of the directory that holds path on stable storage.
[[nodiscard]] int SyncDirectoryOf(State& state, std::string_view path);
// Gives the file at from the further name to (a hard link). 5, when the file system makes no
// such links, comes back to the caller as the let-pass codes do.
[[nodiscard]] int LinkFile(State& state, std::string_view from, std::string_view to);
// The bytes that may still be written on the file system that holds path; a failure ends the run.
uint64_t FreeSpaceOf(State& state, std::string_view path);
// Gives path the permission bits (and, where allowed, owner and group) of model; 0 or the code let pass.
[[nodiscard]] int CopyPermissions(State& state, std::string_view model, std::string_view path);

}  // namespace tidemark
