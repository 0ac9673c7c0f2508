// The DOS platform on a POSIX system. DOS paths map onto host paths ("\" and
// "/" both separate, "X:" is the directory in TIDEMARK_DRIVE_X, components
// match without case, an exact match winning); the console is standard output
// with ANSI colours on a terminal; SIGINT, SIGTERM and SIGHUP are recorded
// for PendingInterrupt while the host lives.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"

namespace tidemark {

// Console bytes as the terminal gets them: the cursor-left byte 29 becomes a backspace.
std::string ToTerminalBytes(std::string_view text);
// The ANSI escape for a DOS colour pair (0-15 each; 0 black, 1 blue, ... 8-15 the bright ones).
std::string AnsiColor(int foreground, int background);

class PosixHost : public Host {
 public:
  PosixHost();
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override;
  int Close(FileHandle handle) override;
  int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size,
           std::size_t& got) override;
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override;
  int Length(FileHandle handle, uint64_t& length) override;
  int Sync(FileHandle handle) override;
  int Remove(std::string_view path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int Exists(std::string_view path) override;
  int SyncDirectory(std::string_view path) override;
  int FindFiles(std::string_view pattern, std::vector<std::string>& names) override;
  int FileSize(std::string_view path, uint64_t& size) override;
  void ConsoleWrite(std::string_view text) override;
  void ConsoleColor(int foreground, int background) override;
  LocalTime Now() override;
  int PendingInterrupt() override;

  // Writes out the console text still buffered.
  void Flush();

 private:
  // A DOS path resolved onto the host.
  struct HostPath {
    std::string directory;  // host directory; "" is the working directory
    std::string name;       // exact name of the entry, or the name a new file gets
    bool found = false;     // an entry of this name (in any case) exists
    std::string Full() const;
  };
  struct SearchEntry {
    std::string name;
    bool link = false;  // found only while it leads to a regular file
  };
  struct DirectoryEntries {
    timespec modified{};
    std::unordered_map<std::string, std::string> exactByFolded;
    // Regular files and links with 8.3 names, in directory order; files this host adds go last.
    std::vector<SearchEntry> searchable;
  };

  // 0, or 64, 76 or 75 for a path that cannot name a file; wildcards allowed in a search pattern's name.
  int Resolve(std::string_view dosPath, HostPath& path, bool allowWildcards = false);
  int Lookup(const std::string& directory, const std::string& name, std::string& exact);
  int Entries(const std::string& directory, bool rescan, DirectoryEntries*& entries);
  void NoteAdded(const std::string& directory, const std::string& exact);
  void NoteRemoved(const std::string& directory, const std::string& exact);
  void NoteModified(const std::string& directory);
  // The DOS code for a failed call on a file of directory.
  int Failure(int error, const std::string& directory) const;

  // Per host directory, for the run: case-folded name -> exact host name.
  std::unordered_map<std::string, DirectoryEntries> directories_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> replacedNames_;
  std::unordered_map<FileHandle, OpenMode> open_;

  std::string console_;
  bool consoleIsTerminal_ = false;
  bool colorsOn_ = false;
  bool colorWritten_ = false;

  struct sigaction previous_[3];
};

}  // namespace tidemark
