// DOS paths onto host paths: "\" and "/" both separate, "X:" is the directory
// in TIDEMARK_DRIVE_X, components match without case (an exact match winning),
// through a cache of each directory's entries. Also the errno of the failure
// a call of the POSIX file system last returned.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/posix_directory_cache.h"

namespace tidemark {

std::string JoinHostPath(const std::string& directory, const std::string& name);
// The directory as a path argument: "." for the working directory ("").
const char* DirectoryArgument(const std::string& directory);
int64_t Nanoseconds(const timespec& time);
// Device and inode in one number: on one device the inode alone tells files apart.
uint64_t Identity(const struct stat& info);
// A file or directory without write permission counts as read-only even for a privileged user, as on DOS.
bool MayWrite(const std::string& path, const struct stat& info);
// The variable that would map the drive of dosPath when the environment maps none; "" otherwise.
std::string UnmappedDriveVariable(std::string_view dosPath);
// The host directory that holds dosPath (a separator at its end) when the host spells each of its
// components as given; false for an unmapped drive or a component no DOS name can be. Only a
// look that finds it there shows that it is.
bool ExactDirectory(std::string_view dosPath, std::string& hostDirectory);
// The absolute host path dosPath stands for; "" for an unmapped drive.
std::string HostPathOfDosPath(std::string_view dosPath);

// The errno behind the failure the last call returned, and its DOS code.
class ErrorRecord {
 public:
  // A new call starts: a failure it returns has no reason until one is recorded. Calls are
  // counted, so that one can tell it comes straight after another.
  void Clear() {
    last_ = 0;
    ++calls_;
  }
  uint64_t calls() const { return calls_; }
  // The DOS code for errno error, which is kept.
  int Errno(int error);
  // The DOS code for a failed call on a file of directory: 76 for a missing file whose directory is missing too.
  int Failure(int error, const std::string& directory);
  int last() const { return last_; }

 private:
  int last_ = 0;
  uint64_t calls_ = 0;
};

class PosixPaths {
 public:
  explicit PosixPaths(ErrorRecord& errors) : errors_(errors) {}

  // A stat taken during the current operation, so that nothing is looked at twice.
  struct Observed {
    bool known = false;
    struct stat info {};
  };
  // A DOS path resolved onto the host.
  struct HostPath {
    std::string directory;  // host directory; "" is the working directory
    std::string name;       // exact name of the entry, or the name a new file gets
    bool found = false;     // an entry of this name (in any case) exists
    Observed directoryStat;  // stat of directory, when resolving took one
    Observed entryStat;      // lstat of the entry found
    std::string Full() const { return JoinHostPath(directory, name); }
    // stat of the entry found, following a link; false with errno set on failure.
    bool StatFollowingLinks(struct stat& info) const;
  };
  // What the last component of a path to resolve is.
  enum class Last {
    kFile,       // a file name
    kPattern,    // a search pattern: wildcards allowed
    kDirectory,  // ignored: the path stands for the directory that holds it
  };

  // 0, or 64, 76 or 75 for a path that cannot name a file. With freshMiss, a
  // name the cache lacks is looked for in a fresh listing before it is missing.
  int Resolve(std::string_view dosPath, HostPath& path, Last last = Last::kFile, bool freshMiss = false);
  // The directory and name of dosPath spelled exactly as given, when the host may spell it so: an
  // entry of that spelling, where there is one, is the answer (the directory's cache holds the
  // name so, or there is no cache). False for any other path, and for one Resolve would refuse;
  // path.found stays false: only a look at the name can tell.
  bool ExactSpelling(std::string_view dosPath, HostPath& path);
  // The last step of Resolve: the name in the directory path holds.
  int ResolveName(const std::string& name, HostPath& path, bool freshMiss);
  // Resolves the directory that holds dosPath, with its stat; 76 when it is missing.
  int ResolveDirectory(std::string_view dosPath, HostPath& path);
  // Resolves both paths of a rename; 53 when from is missing.
  int ResolveMove(std::string_view from, std::string_view to, HostPath& source, HostPath& target);
  // Opens the resolved directory itself, for syncing or locking; -1 with errno set on failure.
  static int OpenDirectory(const HostPath& path);
  // The cache of directory, listed afresh when there is none, when asked to or when the directory changed.
  int Entries(const std::string& directory, bool rescan, Observed& directoryStat, DirectoryEntries*& entries);

  // This host's own changes, so that the cache stays trusted.
  void NoteAdded(const std::string& directory, const std::string& exact, mode_t type);
  void NoteRemoved(const std::string& directory, const std::string& exact);
  // A rename of source onto target, replacing the file there if it was found.
  void NoteMoved(const HostPath& source, const HostPath& target);
  // Records the directory's times after this host changed it.
  void NoteModified(const std::string& directory);

 private:
  // Resolve's walk from the drive down through each component of rest before nameStart, matching
  // without case; path.name becomes name as given.
  int Walk(std::string_view rest, std::size_t nameStart, const std::string& name, HostPath& path);
  bool WorthAnExactLook(const std::string& directory, const std::string& name, const std::string& folded) const;
  int Lookup(const std::string& directory, Observed& directoryStat, const std::string& name, std::string& exact,
             Observed& entryStat, bool freshMiss = false);

  ErrorRecord& errors_;
  // Per host directory, for the run.
  std::unordered_map<std::string, DirectoryEntries> directories_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> replacedNames_;
};

}  // namespace tidemark
