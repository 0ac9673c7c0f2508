// Paths are kept normalised: "/" becomes "\", letters are upper-cased, a drive
// stays a plain prefix. A file's directory is everything before its last "\".
// Removing or renaming a file that is open is refused with 75, so a test sees
// a program that does so instead of the fake guessing what the handle holds.
#include "tests/support/fake_host.h"

#include <algorithm>
#include <cstring>

#include "dos/dos_names.h"

namespace tidemark {

namespace {

std::string Normalise(std::string_view path) {
  std::string key = FoldCase(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

bool HasDrive(std::string_view key) { return key.size() >= 2 && key[1] == ':'; }

std::size_t NameStart(std::string_view key) {
  std::size_t slash = key.rfind('\\');
  if (slash != std::string_view::npos) return slash + 1;
  return HasDrive(key) ? 2 : 0;
}

std::string DirectoryOf(std::string_view key) {
  std::size_t start = NameStart(key);
  std::size_t end = (start > 0 && key[start - 1] == '\\') ? start - 1 : start;
  return std::string(key.substr(0, end));
}

std::string NameOf(std::string_view key) { return std::string(key.substr(NameStart(key))); }

std::string DirectoryKey(std::string_view path) {
  std::string key = Normalise(path);
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

bool IsValidPath(std::string_view key) {
  std::string_view rest = HasDrive(key) ? key.substr(2) : key;
  return IsValidDosName(NameOf(key)) && IsValidDosName(std::string(rest));
}

}  // namespace

FakeHost::FakeHost() {
  now_.year = 2026;
  now_.month = 12;
  now_.day = 22;
  now_.hour = 12;
  now_.secondsSinceMidnight = 12 * 3600;
  directories_[""];
}

void FakeHost::AddDirectory(std::string_view path) {
  std::string key = DirectoryKey(path);
  while (!key.empty() && !directories_.count(key)) {
    directories_[key];
    key = DirectoryOf(key);  // a drive ("C:") is its own directory and is then known
  }
}

void FakeHost::SetFile(std::string_view path, std::string bytes) {
  std::string key = Normalise(path);
  AddDirectory(DirectoryOf(key));
  Touch(key).bytes = std::move(bytes);
}

std::optional<std::string> FakeHost::GetFile(std::string_view path) const {
  auto it = files_.find(Normalise(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

void FakeHost::RemoveFileNow(std::string_view path) { files_.erase(Normalise(path)); }

std::vector<std::string> FakeHost::FilesIn(std::string_view directory) const {
  std::string dir = DirectoryKey(directory);
  std::vector<std::string> names;
  for (const auto& [key, node] : files_) {
    if (DirectoryOf(key) == dir) names.push_back(NameOf(key));
  }
  return names;
}

void FakeHost::SetReadOnly(std::string_view path, bool readOnly) {
  auto it = files_.find(Normalise(path));
  if (it != files_.end()) it->second.readOnly = readOnly;
  auto directory = directories_.find(DirectoryKey(path));
  if (directory != directories_.end()) directory->second.readOnly = readOnly;
}

void FakeHost::SetSymlink(std::string_view path, bool symlink) {
  auto it = files_.find(Normalise(path));
  if (it != files_.end()) it->second.symlink = symlink;
}

void FakeHost::SetCaseTwins(std::string_view path, bool caseTwins) {
  auto it = files_.find(Normalise(path));
  if (it != files_.end()) it->second.caseTwins = caseTwins;
}

void FakeHost::SetLockedByOther(std::string_view path, bool locked) {
  std::string directory;
  if (DirectoryOfPath(path, directory) == dos::kOk) directories_[directory].lockedByOther = locked;
}

bool FakeHost::HoldsLock(std::string_view path) const {
  std::string directory;
  if (DirectoryOfPath(path, directory) != dos::kOk) return false;
  return std::any_of(locks_.begin(), locks_.end(), [&](const auto& held) { return held.second.directory == directory; });
}

FakeHost::Node& FakeHost::Touch(const std::string& key) {
  Node& node = files_[key];
  if (node.identity == 0) node.identity = nextIdentity_++;
  node.modified = ++ticks_;
  return node;
}

int FakeHost::Step(std::string_view what, std::string_view path) {
  ++operations_;
  log_.push_back(std::string(what) + " " + std::string(path));
  return operations_ == failAt_ ? failCode_ : dos::kOk;
}

// What is wrong with a path for a file operation: 64, 76, 75 (a directory), or 0.
int FakeHost::PathProblem(const std::string& key) const {
  if (!IsValidPath(key)) return dos::kBadFileName;
  if (!directories_.count(DirectoryOf(key))) return dos::kPathNotFound;
  if (directories_.count(key)) return dos::kPathFileAccess;
  return dos::kOk;
}

int FakeHost::ChangeProblem(const std::string& key) const {
  if (int code = PathProblem(key)) return code;
  return directories_.at(DirectoryOf(key)).readOnly ? dos::kPathFileAccess : dos::kOk;
}

int FakeHost::DirectoryOfPath(std::string_view path, std::string& directory) const {
  std::string key = Normalise(path);
  directory = !key.empty() && key.back() == '\\' ? DirectoryKey(key) : DirectoryOf(key);
  return directories_.count(directory) ? dos::kOk : dos::kPathNotFound;
}

bool FakeHost::IsOpen(const std::string& key) const {
  return std::any_of(open_.begin(), open_.end(), [&](const auto& entry) { return entry.second.key == key; });
}

int FakeHost::Open(std::string_view path, OpenMode mode, FileHandle& handle) {
  std::string key = Normalise(path);
  if (int code = Step("Open", key)) return code;
  if (int code = PathProblem(key)) return code;
  auto it = files_.find(key);
  if (it == files_.end()) {
    if (mode == OpenMode::kRead) return dos::kFileNotFound;
    if (int code = ChangeProblem(key)) return code;
    Touch(key);
  } else if (mode == OpenMode::kCreateNew) {
    return dos::kFileAlreadyExists;
  } else if (it->second.readOnly && mode != OpenMode::kRead) {
    return dos::kPathFileAccess;
  }
  handle = nextHandle_++;
  open_[handle] = OpenFile{key, mode};
  return dos::kOk;
}

int FakeHost::Close(FileHandle handle) {
  if (int code = Step("Close", std::to_string(handle))) return code;
  return open_.erase(handle) ? dos::kOk : dos::kBadFileNumber;
}

FakeHost::Node* FakeHost::OpenNode(FileHandle handle, std::optional<OpenMode> refused) {
  auto it = open_.find(handle);
  if (it == open_.end() || it->second.mode == refused) return nullptr;
  return &files_[it->second.key];
}

int FakeHost::Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  if (int code = Step("Read", std::to_string(handle))) return code;
  Node* node = OpenNode(handle, OpenMode::kAppend);
  if (!node) return dos::kBadFileNumber;
  const std::string& bytes = node->bytes;
  got = offset < bytes.size() ? std::min<uint64_t>(size, bytes.size() - offset) : 0;
  if (got) std::memcpy(data, bytes.data() + offset, got);
  return dos::kOk;
}

int FakeHost::Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) {
  if (int code = Step("Write", std::to_string(handle))) return code;
  Node* node = OpenNode(handle, OpenMode::kRead);
  if (!node) return dos::kBadFileNumber;
  std::string& bytes = node->bytes;
  if (open_[handle].mode == OpenMode::kAppend) offset = bytes.size();
  if (bytes.size() < offset + size) bytes.resize(offset + size, '\0');
  if (size) std::memcpy(bytes.data() + offset, data, size);
  node->modified = ++ticks_;
  return dos::kOk;
}

int FakeHost::Length(FileHandle handle, uint64_t& length) {
  if (int code = Step("Length", std::to_string(handle))) return code;
  Node* node = OpenNode(handle, std::nullopt);
  if (!node) return dos::kBadFileNumber;
  length = node->bytes.size();
  return dos::kOk;
}

int FakeHost::Sync(FileHandle handle) {
  if (int code = Step("Sync", std::to_string(handle))) return code;
  return open_.count(handle) ? dos::kOk : dos::kBadFileNumber;
}

int FakeHost::Remove(std::string_view path) {
  std::string key = Normalise(path);
  if (int code = Step("Remove", key)) return code;
  if (int code = PathProblem(key)) return code;
  if (!files_.count(key)) return dos::kFileNotFound;
  if (int code = ChangeProblem(key)) return code;
  if (IsOpen(key)) return dos::kPathFileAccess;
  files_.erase(key);
  return dos::kOk;
}

int FakeHost::Rename(std::string_view from, std::string_view to) {
  std::string fromKey = Normalise(from);
  std::string toKey = Normalise(to);
  if (int code = Step("Rename", fromKey)) return code;
  if (int code = PathProblem(fromKey)) return code;
  if (int code = PathProblem(toKey)) return code;
  if (!files_.count(fromKey)) return dos::kFileNotFound;
  if (files_.count(toKey)) return dos::kFileAlreadyExists;
  if (int code = ChangeProblem(fromKey)) return code;
  if (int code = ChangeProblem(toKey)) return code;
  if (IsOpen(fromKey)) return dos::kPathFileAccess;
  files_[toKey] = std::move(files_[fromKey]);
  files_.erase(fromKey);
  return dos::kOk;
}

int FakeHost::Replace(std::string_view from, std::string_view to) {
  std::string fromKey = Normalise(from);
  std::string toKey = Normalise(to);
  if (int code = Step("Replace", fromKey)) return code;
  if (int code = PathProblem(fromKey)) return code;
  if (int code = PathProblem(toKey)) return code;
  if (!files_.count(fromKey)) return dos::kFileNotFound;
  if (int code = ChangeProblem(fromKey)) return code;
  if (int code = ChangeProblem(toKey)) return code;
  if (IsOpen(fromKey) || IsOpen(toKey)) return dos::kPathFileAccess;
  if (fromKey == toKey) return dos::kOk;
  auto replaced = files_.find(toKey);
  Node node = std::move(files_[fromKey]);
  if (replaced != files_.end()) node.readOnly = replaced->second.readOnly;
  files_.erase(fromKey);
  files_[toKey] = std::move(node);
  return dos::kOk;
}

int FakeHost::Stat(std::string_view path, FileStat& stat) {
  std::string key = Normalise(path);
  if (int code = Step("Stat", key)) return code;
  if (int code = PathProblem(key)) return code;
  auto it = files_.find(key);
  if (it == files_.end()) return dos::kFileNotFound;
  const Node& node = it->second;
  stat = FileStat{node.bytes.size(), node.modified, node.identity, node.readOnly, node.symlink, node.caseTwins};
  return dos::kOk;
}

int FakeHost::CheckDirectoryWritable(std::string_view path) {
  if (int code = Step("CheckDirectoryWritable", Normalise(path))) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  return directories_[directory].readOnly ? dos::kPathFileAccess : dos::kOk;
}

int FakeHost::SyncFileSystem(std::string_view path) {
  if (int code = Step("SyncFileSystem", Normalise(path))) return code;
  std::string directory;
  return DirectoryOfPath(path, directory);
}

int FakeHost::LockDirectory(std::string_view path, int, LockHandle& lock) {
  if (int code = Step("LockDirectory", Normalise(path))) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  if (directories_[directory].lockedByOther) return dos::kPermissionDenied;
  for (auto& [handle, held] : locks_) {
    if (held.directory != directory) continue;
    ++held.count;
    lock = handle;
    return dos::kOk;
  }
  lock = nextLock_++;
  locks_[lock] = HeldLock{directory, 1};
  return dos::kOk;
}

void FakeHost::UnlockDirectory(LockHandle lock) {
  auto it = locks_.find(lock);
  if (it != locks_.end() && --it->second.count == 0) locks_.erase(it);
}

int FakeHost::Exists(std::string_view path) {
  std::string key = Normalise(path);
  if (int code = Step("Exists", key)) return code;
  if (int code = PathProblem(key)) return code;
  return files_.count(key) ? dos::kFileAlreadyExists : dos::kFileNotFound;
}

int FakeHost::SyncDirectory(std::string_view path) {
  std::string key = Normalise(path);
  if (int code = Step("SyncDirectory", key)) return code;
  std::string directory;
  return DirectoryOfPath(path, directory);
}

int FakeHost::FindFiles(std::string_view pattern, std::vector<std::string>& names) {
  std::string key = Normalise(pattern);
  names.clear();
  if (int code = Step("FindFiles", key)) return code;
  std::string dir = DirectoryOf(key);
  if (!directories_.count(dir)) return 3;
  std::string wanted = NameOf(key);
  for (const std::string& name : FilesIn(dir)) {
    if (FitsEightThree(name) && MatchesDosPattern(wanted, name)) names.push_back(name);
  }
  return names.empty() ? 2 : 0;
}

int FakeHost::FileSize(std::string_view path, uint64_t& size) {
  std::string key = Normalise(path);
  if (int code = Step("FileSize", key)) return code;
  if (int code = PathProblem(key)) return code;
  auto it = files_.find(key);
  if (it == files_.end()) return dos::kFileNotFound;
  size = it->second.bytes.size();
  return dos::kOk;
}

void FakeHost::ConsoleWrite(std::string_view text) {
  console_.append(text);
  colored_.append(text);
}

void FakeHost::ConsoleColor(int foreground, int background) {
  colored_ += "{" + std::to_string(foreground) + "," + std::to_string(background) + "}";
}

int FakeHost::PendingInterrupt() {
  return (interruptAt_ > 0 && operations_ >= interruptAt_) ? interruptSignal_ : 0;
}

}  // namespace tidemark
