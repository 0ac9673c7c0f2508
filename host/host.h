// The platform a DOS machine gave the program: file services that report DOS
// error codes, directory search, the text console and the clock. Nothing
// outside this layer talks to the operating system, so tests can hand the
// program a fake or fault-injecting host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error_codes.h"
#include "dos/local_time.h"

namespace tidemark {

enum class OpenMode {
  kRead,       // an existing file, for reading; a missing one is 53
  kReadWrite,  // reading and writing at any position; a missing file is created empty
  kAppend,     // writing at the end; a missing file is created empty
  kCreateNew,  // creates the file for reading and writing; 58 when a file or link of that name exists (never opened over one)
};

// What a name stands for on the host.
struct FileStat {
  uint64_t size = 0;
  int64_t modified = 0;    // modification time in nanoseconds (a fake may count its own ticks)
  uint64_t identity = 0;   // the file behind the name (device and inode on POSIX): another value once the name is given another file
  bool readOnly = false;   // this process may not write the file
  bool symlink = false;    // the name is a symbolic link (a dangling or looping one too: then size 0)
  bool caseTwins = false;  // more than one host file answers to this DOS name
};

// One name of a directory as the host spells it, whatever the directory search makes of it.
struct DirectoryEntry {
  std::string name;
  bool ordinary = false;   // a regular file, or a link to one
  bool symlink = false;    // the name is a symbolic link
  bool caseTwins = false;  // another name of the directory differs from it only in letter case
  uint64_t size = 0;       // of an ordinary entry's file
};

using FileHandle = int;
using LockHandle = int;

class Host {
 public:
  virtual ~Host() = default;

  // File services. Paths are DOS paths ("C:\MSGS\MDATA.001", "LUMAPARM.LUM");
  // each call returns 0 or a DOS error code and has no effect on failure.
  virtual int Open(std::string_view path, OpenMode mode, FileHandle& handle) = 0;
  virtual int Close(FileHandle handle) = 0;
  // Reads up to size bytes at offset; got < size only at the end of the file.
  virtual int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size,
                   std::size_t& got) = 0;
  // Writes at offset (a file opened for appending writes at its end whatever the offset).
  virtual int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) = 0;
  virtual int Length(FileHandle handle, uint64_t& length) = 0;
  // Writes the file's data out to stable storage.
  virtual int Sync(FileHandle handle) = 0;
  virtual int Remove(std::string_view path) = 0;
  // Fails with 58 when a file of the target name exists (names compared without case).
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  // 58 when the file exists; otherwise what is wrong: 53, 76, 64 or 75.
  virtual int Exists(std::string_view path) = 0;
  // The calls below that act on "the directory that holds path" take a file's path or the
  // directory's own with a separator at its end ("C:\MSGS\").
  // Writes out the directory entry changes of the directory that holds path.
  virtual int SyncDirectory(std::string_view path) = 0;
  // 0 and the facts; otherwise what is wrong as Exists gives it (53, 76, 64, 75).
  virtual int Stat(std::string_view path, FileStat& stat) = 0;
  // Gives `from` the name `to` in one atomic step, replacing the file there; the new file takes the
  // replaced one's host spelling and permission bits. 53 when from is missing.
  virtual int Replace(std::string_view from, std::string_view to) = 0;
  // 0 when the process may create, rename and delete files in the directory that holds path; 75 when
  // not, 76 when it is missing.
  virtual int CheckDirectoryWritable(std::string_view path) = 0;
  // Puts everything written so far on the file system that holds path on stable storage.
  virtual int SyncFileSystem(std::string_view path) = 0;
  // Gives the file at from the further name to (a hard link): both names then stand for one file.
  // 58 when a file of the name to exists; 5 when the file system does not make such links here.
  virtual int Link(std::string_view from, std::string_view to) = 0;
  // The bytes this process may still write on the file system that holds path.
  virtual int FreeSpace(std::string_view path, uint64_t& bytes) = 0;
  // Gives the file at path the permission bits of the file at model and, where this process may
  // set them, its owner and group.
  virtual int CopyPermissions(std::string_view model, std::string_view path) = 0;
  // An exclusive lock on the directory that holds path, shared by every run on it, no file made;
  // held until UnlockDirectory or the end of the process. Waits up to waitSeconds while another run
  // holds it; then 70. Within one run the lock nests: locking a directory this run holds gives the
  // same handle at once, and each lock is released by its own UnlockDirectory.
  virtual int LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) = 0;
  // The same lock taken shared, by a run that only reads: readers do not keep each other out, and
  // wait while a run that changes the directory holds it exclusively. Released by UnlockDirectory.
  virtual int LockDirectoryShared(std::string_view path, int waitSeconds, LockHandle& lock) = 0;
  virtual void UnlockDirectory(LockHandle lock) = 0;
  // Every name of the directory that holds path (the entries "." and ".." left out), in host order.
  // 0, or what is wrong with the directory (76, 75).
  virtual int ListDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) = 0;

  // Directory search. Fills names with the ordinary files (regular files or
  // links to them) whose names fit 8.3 and match the pattern, in directory
  // order and in upper case. The pattern is a path whose last component is an
  // exact name or NAME.* (any extension). Returns 0 when something matched,
  // else 2 (no such file), 3 (no such directory) or the DOS code of a failure
  // to read the directory (75: the process may not list it).
  virtual int FindFiles(std::string_view pattern, std::vector<std::string>& names) = 0;
  // Size of a file found by FindFiles (path = directory of the pattern + name).
  virtual int FileSize(std::string_view path, uint64_t& size) = 0;

  // Console: bytes as the program writes them; byte 29 moves the cursor left.
  virtual void ConsoleWrite(std::string_view text) = 0;
  virtual void ConsoleColor(int foreground, int background) = 0;
  // Standard error: what went wrong, for whoever watches the run (cron mails
  // it). Written at once, quiet run or not.
  virtual void ErrorWrite(std::string_view text) = 0;

  // The setting that would map the drive a DOS path begins with
  // ("TIDEMARK_DRIVE_D" for "D:\MSGS\") when the host has no mapping for it;
  // "" for a path without a drive letter or with a mapped one.
  virtual std::string UnmappedDrive(std::string_view path) = 0;
  // The host directory or file a DOS path stands for, absolute, as a
  // reader finds it on the host ("/srv/bbs/NOPE/" for "C:\NOPE\"); "" when
  // the host cannot say (an unmapped drive, a host without real paths).
  virtual std::string HostPathOf(std::string_view) { return {}; }
  // The first failed write to standard output other than to a reader that
  // has gone (a full disk, an I/O error), after writing out what is
  // buffered: its errno, or 0.
  virtual int ConsoleWriteFailure() { return 0; }

  virtual LocalTime Now() = 0;

  // The host's own reason (errno on POSIX) behind the failure the last call
  // returned, for the operator's line; 0 when it had none.
  virtual int LastError() { return 0; }

  // The signal (SIGINT, SIGTERM, SIGHUP) that asked the run to stop, or 0.
  virtual int PendingInterrupt() = 0;
};

}  // namespace tidemark
