// The file system a DOS machine gave the program: files reached by DOS paths
// ("C:\MSGS\MDATA.001", "LUMAPARM.LUM"), their facts, the directory search,
// syncs, directory locks and links. Every call returns 0 or a DOS error code
// and has no effect when it fails; the host's own reason for the failure
// (errno on POSIX) stays for LastError until the next call. Besides the codes
// each call names, a failure the host meets is the DOS code of its reason
// (61 a full disk, 67 too many open files, 57 a device error or a reason
// without a code of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error_codes.h"

namespace tidemark {

enum class OpenMode {
  kRead,       // an existing file, for reading; a missing one is 53
  kReadWrite,  // reading and writing at any position; a missing file is created empty
  kAppend,     // writing at the end; a missing file is created empty
  kCreateNew,  // creates the file for reading and writing; 58 when a file or link of that name exists (never opened over one)
};

// What a name stands for.
enum class NameHolds {
  kNothing,       // no entry answers to the name in a directory that exists
  kFile,          // an ordinary file, or a link that leads to one
  kDanglingLink,  // a symbolic link that leads nowhere: a name without a file to read or write
  kLinkLoop,      // a symbolic link that loops: as kDanglingLink, but to open it fails (57); LastError gives why
  kOther,         // a directory, a device or anything else that is no ordinary file
};

// Facts of a name that cost the host a look of their own beyond the one at the name: a Stat
// finds them out only where they are asked for, and leaves them false otherwise.
enum class Ask : unsigned {
  kBasics = 0,     // what the name holds, its size, time, identity and whether it is a link
  kReadOnly = 1,   // FileStat::readOnly besides
  kCaseTwins = 2,  // FileStat::caseTwins besides
};
constexpr Ask operator|(Ask a, Ask b) { return static_cast<Ask>(static_cast<unsigned>(a) | static_cast<unsigned>(b)); }
constexpr bool Asks(Ask asked, Ask fact) { return (static_cast<unsigned>(asked) & static_cast<unsigned>(fact)) != 0; }

// The facts of a name; beyond holds, only for kFile and the two kinds of link.
struct FileStat {
  NameHolds holds = NameHolds::kNothing;
  uint64_t size = 0;       // 0 for a dangling link
  int64_t modified = 0;    // modification time in nanoseconds (a fake may count its own ticks)
  uint64_t identity = 0;   // the file behind the name (device and inode on POSIX): another value once the name is given another file
  bool readOnly = false;   // this process may not write the file (always so for a dangling link); Ask::kReadOnly
  bool symlink = false;    // the name is a symbolic link
  bool caseTwins = false;  // more than one host file answers to this DOS name; Ask::kCaseTwins
};

// How far a name that is not there is believed missing.
enum class Look {
  kCached,          // what the host last saw of the directory may say so
  kConfirmMissing,  // only a fresh look at the directory may say so: the answer decides that a file is gone
};

// What a search found in a directory it could read.
enum class Listing {
  kMatches,      // names holds the matching files
  kNoMatch,      // no ordinary file matches (a pattern no DOS name fits included)
  kNoDirectory,  // the pattern's directory does not exist
};

// One name of a directory as the host spells it, whatever the directory search makes of it.
struct DirectoryEntry {
  std::string name;
  bool ordinary = false;   // a regular file, or a link to one
  bool symlink = false;    // the name is a symbolic link
  bool caseTwins = false;  // another name of the directory differs from it only in letter case
  std::optional<uint64_t> size;  // of an ordinary file whose name the listing was asked to size
};

using FileHandle = int;
using LockHandle = int;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- Files through a handle. A handle not open here is 52 for each of these.
  // Opens path in the mode: 53 when a file to read is missing, 58 when a new file's name is taken,
  // 75 when the name is no ordinary file or a read-only file is to be written, 76 when its directory
  // is missing, 64 for a name no DOS file can have.
  virtual int Open(std::string_view path, OpenMode mode, FileHandle& handle) = 0;
  // The handle is released even when the close reports a failure.
  virtual int Close(FileHandle handle) = 0;
  // Up to size bytes at offset; got < size only at the end of the file.
  virtual int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) = 0;
  // All size bytes at offset (a file opened for appending writes at its end whatever the offset);
  // 61 when the disk is full.
  virtual int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) = 0;
  // The file's length, with everything written through any handle.
  virtual int Length(FileHandle handle, uint64_t& length) = 0;
  // Puts the file's data on stable storage; 0 on a file system that has nothing to write out.
  virtual int Sync(FileHandle handle) = 0;

  // --- Names. 76 when a directory on the way is missing, 64 for a name no DOS file can have.
  // 0 and what path holds, with its facts: a missing name is no failure. With Look::kConfirmMissing
  // a name is said missing only after a fresh look at its directory. Otherwise why the path leads
  // nowhere (76, 64) or why its facts could not be read (75: the directory may not be listed).
  // Only the facts asked for besides the basics are found out.
  virtual int Stat(std::string_view path, FileStat& stat, Look look, Ask ask) = 0;
  // 53 when path holds no file; 75 when its directory may not be changed.
  virtual int Remove(std::string_view path) = 0;
  // Gives from the name to; 53 when from is missing, 58 when a file of the name to exists (names
  // compared without case).
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  // Gives from the name to in one atomic step, replacing the file there; the file takes the replaced
  // one's host spelling and permission bits. 53 when from is missing.
  virtual int Replace(std::string_view from, std::string_view to) = 0;
  // Gives the file at from the further name to (a hard link): both names then stand for one file.
  // 53 when from is missing, 58 when a file of the name to exists; 5 when the file system makes no
  // such link here (the caller renames instead).
  virtual int Link(std::string_view from, std::string_view to) = 0;
  // Gives the file at path the permission bits of the file at model and, where this process may
  // set them, its owner and group. 53 when either is missing.
  virtual int CopyPermissions(std::string_view model, std::string_view path) = 0;

  // --- Directories. The calls below that act on "the directory that holds path" take a file's path
  // or the directory's own with a separator at its end ("C:\MSGS\"); 76 when it is missing.
  // 0 and what the search found: the ordinary files (regular files or links to them) whose names fit
  // 8.3 and match the pattern, in directory order and in upper case. The pattern is a path whose
  // last component is an exact name or NAME.* (any extension). Otherwise the failure to read the
  // directory (75: the process may not list it).
  virtual int FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) = 0;
  // Puts the directory entry changes of the directory that holds path on stable storage.
  virtual int SyncDirectory(std::string_view path) = 0;
  // Puts everything written so far on the file system that holds path on stable storage.
  virtual int SyncFileSystem(std::string_view path) = 0;
  // 0 when the process may create, rename and delete files in the directory that holds path; 75 when not.
  virtual int CheckDirectoryWritable(std::string_view path) = 0;
  // The bytes this process may still write on the file system that holds path.
  virtual int FreeSpace(std::string_view path, uint64_t& bytes) = 0;
  // An exclusive lock on the directory that holds path, shared by every run on it, no file made;
  // held until UnlockDirectory or the end of the process. Waits up to waitSeconds while another run
  // holds it; then 70. Within one run the lock nests: locking a directory this run holds gives the
  // same handle at once, and each lock is released by its own UnlockDirectory.
  virtual int LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) = 0;
  // The same lock taken shared, by a run that only reads: readers do not keep each other out, and
  // wait while a run that changes the directory holds it exclusively. Released by UnlockDirectory.
  virtual int LockDirectoryShared(std::string_view path, int waitSeconds, LockHandle& lock) = 0;
  // Cannot fail; an unknown handle is ignored.
  virtual void UnlockDirectory(LockHandle lock) = 0;
  // Every name of the directory that holds path (the entries "." and ".." left out), in host order;
  // otherwise what is wrong with the directory (75). The ordinary files whose 8.3 names the DOS
  // pattern sized matches come with their size, every other entry without: a size may cost a look
  // at the file that the listing's own entry does not.
  virtual int ListDirectory(std::string_view path, std::string_view sized, std::vector<DirectoryEntry>& entries) = 0;

  // The host's own reason (errno on POSIX) behind the failure the last call returned, for the
  // operator's line; 0 when it had none.
  virtual int LastError() = 0;
};

// Stat put as one DOS code, for callers that ask one thing of a name.
// 58 when path holds a file, 53 when it holds none (a dangling link included), 57 for a link loop,
// 75 for anything else, or Stat's failure; a miss is confirmed by a fresh look.
int PresenceOf(FileSystem& files, std::string_view path);
// 0 and the facts of a file or a link (the basics and those asked for), 53 when path holds nothing,
// 75 for anything else, or Stat's failure.
int StatOf(FileSystem& files, std::string_view path, FileStat& stat, Ask ask = Ask::kBasics);
// 0 and the size of a file, 53 when path holds none (a dangling link included), 57 for a link
// loop, 75 for anything else, or Stat's failure.
int SizeOf(FileSystem& files, std::string_view path, uint64_t& size);

}  // namespace tidemark
