/*
 * Folds the two answers of FileSystem::Stat, its return code and what the name holds, into a
 * single DOS code. SizeOf builds on StatOf and turns down the links that StatOf lets through.
 */
#include "host/file_system.h"

namespace tidemark {

int PresenceOf(FileSystem& files, std::string_view path) {
  FileStat stat;
  // Must come before the switch: holds starts as kNothing, so a failed look could otherwise pass
  // for a missing file.
  if (int code = files.Stat(path, stat, Look::kConfirmMissing, Ask::kBasics)) return code;
  switch (stat.holds) {
    case NameHolds::kFile: return dos::kFileAlreadyExists;
    case NameHolds::kOther: return dos::kPathFileAccess;
    case NameHolds::kLinkLoop: return dos::kDeviceIoError;
    case NameHolds::kNothing:
    case NameHolds::kDanglingLink: break;
  }
  return dos::kFileNotFound;
}

int StatOf(FileSystem& files, std::string_view path, FileStat& stat, Ask ask) {
  if (int code = files.Stat(path, stat, Look::kCached, ask)) return code;
  if (stat.holds == NameHolds::kNothing) return dos::kFileNotFound;
  // Both kinds of broken link count as kOk here, so callers must check stat.holds themselves.
  return stat.holds == NameHolds::kOther ? dos::kPathFileAccess : dos::kOk;
}

int SizeOf(FileSystem& files, std::string_view path, uint64_t& size) {
  FileStat stat;
  const int code = StatOf(files, path, stat);
  if (code == dos::kOk && stat.holds == NameHolds::kDanglingLink) return dos::kFileNotFound;
  if (code == dos::kOk && stat.holds == NameHolds::kLinkLoop) return dos::kDeviceIoError;
  if (code == dos::kOk) size = stat.size;
  return code;
}

}  // namespace tidemark
