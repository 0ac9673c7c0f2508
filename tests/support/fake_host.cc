// Paths are kept normalised: "/" becomes "\", letters are upper-cased, a drive
// stays a plain prefix. A file's directory is everything before its last "\".
// Removing or renaming a file that is open is refused with 75, so a test sees
// a program that does so instead of the fake guessing what the handle holds.
// Files are nodes by identity; the current and the durable directory entries
// both map names to nodes, as names and inodes are on a disk.
#include "tests/support/fake_host.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "dos/dos_names.h"

namespace tidemark {

namespace {

bool HasDrive(std::string_view key) { return key.size() >= 2 && key[1] == ':'; }

// Gives the index where the last name begins: 8 for "C:\MSGS\A.TXT", 2 for "C:A.TXT" and 0 for
// "A.TXT".
std::size_t NameStart(std::string_view key) {
  std::size_t slash = key.rfind('\\');
  if (slash != std::string_view::npos) return slash + 1;
  return HasDrive(key) ? 2 : 0;
}

std::string DirectoryOf(std::string_view key) {
  std::size_t start = NameStart(key);
  // The separating backslash is dropped but a drive is kept: "C:\MSGS\A.TXT" gives "C:\MSGS",
  // "C:\A.TXT" gives "C:", and "A.TXT" gives "".
  std::size_t end = (start > 0 && key[start - 1] == '\\') ? start - 1 : start;
  return std::string(key.substr(0, end));
}

std::string NameOf(std::string_view key) { return std::string(key.substr(NameStart(key))); }

// Directories are stored without a trailing backslash, so "C:\MSGS\" and "C:\MSGS" share one key
// and "C:\" becomes "C:".
std::string DirectoryKey(std::string_view path) {
  std::string key = NormalisedDosPath(path);
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

bool IsValidPath(std::string_view key) {
  std::string_view rest = HasDrive(key) ? key.substr(2) : key;
  return IsValidDosName(NameOf(key)) && IsValidDosName(std::string(rest));
}

}  // namespace

// The result is the key of the file and directory maps; a path looked up without it would miss its
// entry.
std::string NormalisedDosPath(std::string_view path) {
  std::string key = FoldCase(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

FakeHost::FakeHost() {
  // The clock starts at a fixed noon, so runs repeat exactly; the seconds must agree with the
  // hour.
  now_.year = 2026;
  now_.month = 12;
  now_.day = 22;
  now_.hour = 12;
  now_.secondsSinceMidnight = 12 * 3600;
  // The empty key is the directory of plain relative names; without it PathProblem would refuse
  // them with 76.
  directories_[""];
}

void FakeHost::AddDirectory(std::string_view path) {
  std::string key = DirectoryKey(path);
  // Climbs from the directory to its parents until one is known: "C:\A\B" adds itself, "C:\A" and
  // "C:". It relies on a known directory having known parents.
  while (!key.empty() && !directories_.count(key)) {
    directories_[key];
    key = DirectoryOf(key);  // a drive ("C:") is its own directory and is then known
  }
}

void FakeHost::SetFile(std::string_view path, std::string bytes) {
  std::string key = NormalisedDosPath(path);
  AddDirectory(DirectoryOf(key));
  // An existing file keeps its node, and with it its identity, its flags and its open handles.
  Node* node = Find(key);
  if (!node) node = &Create(key);
  node->bytes = std::move(bytes);
  // Bytes and name are made durable at once, so a fixture survives in DurableImage without any
  // sync.
  node->durable = node->bytes;
  node->modified = ++ticks_;
  durable_[key] = files_[key];
}

std::optional<std::string> FakeHost::GetFile(std::string_view path) const {
  const Node* node = Find(NormalisedDosPath(path));
  if (!node) return std::nullopt;
  return node->bytes;
}

void FakeHost::RemoveFileNow(std::string_view path) {
  std::string key = NormalisedDosPath(path);
  // Both maps lose the name at once, unlike Remove, which leaves the durable entry until the
  // directory is synced. The node remains for handles that are open on it.
  files_.erase(key);
  durable_.erase(key);
}

std::vector<std::string> FakeHost::FilesIn(std::string_view directory) const {
  std::string dir = DirectoryKey(directory);
  std::vector<std::string> names;
  for (const auto& [key, node] : files_) {
    if (DirectoryOf(key) == dir) names.push_back(NameOf(key));
  }
  return names;
}

void FakeHost::SetReadOnly(std::string_view path, bool readOnly) {
  // The path may name a file or a directory, so both are tried; a path that names neither changes
  // nothing.
  if (Node* node = Find(NormalisedDosPath(path))) node->readOnly = readOnly;
  auto directory = directories_.find(DirectoryKey(path));
  if (directory != directories_.end()) directory->second.readOnly = readOnly;
}

void FakeHost::SetUnreadable(std::string_view path, bool unreadable) {
  if (Node* node = Find(NormalisedDosPath(path))) node->unreadable = unreadable;
}

void FakeHost::SetSymlink(std::string_view path, bool symlink) {
  if (Node* node = Find(NormalisedDosPath(path))) node->symlink = symlink;
}

void FakeHost::SetCaseTwins(std::string_view path, bool caseTwins) {
  if (Node* node = Find(NormalisedDosPath(path))) node->caseTwins = caseTwins;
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

void FakeHost::CopyDirectoryEntries(const Entries& from, Entries& entries, const std::string& directory) {
  // The old entries go first, so a name removed since the last sync disappears as well.
  // Subdirectories have other keys and are not touched.
  std::erase_if(entries, [&](const auto& entry) { return DirectoryOf(entry.first) == directory; });
  for (const auto& entry : from) {
    if (DirectoryOf(entry.first) == directory) entries.insert(entry);
  }
}

template <typename BytesOf>
FakeHost FakeHost::Image(const Entries& entries, BytesOf bytesOf) const {
  // The image is a new host that takes over directories, clock and counters, but no open handles,
  // locks or capacity. Carrying the counters on keeps new identities and modification ticks from
  // repeating old ones.
  FakeHost image;
  image.directories_ = directories_;
  image.nextIdentity_ = nextIdentity_;
  image.ticks_ = ticks_;
  image.now_ = now_;
  for (const auto& [key, identity] : entries) {
    Node node = nodes_.at(identity);
    // bytesOf reads the node before durable is overwritten on the next line, which DurableImage
    // depends on.
    node.bytes = bytesOf(node);
    node.durable = node.bytes;
    // Two names linked to one file reach the same identity twice; try_emplace ignores the second,
    // and the names still share one node.
    image.nodes_.try_emplace(identity, std::move(node));
  }
  image.files_ = entries;
  image.durable_ = entries;
  return image;
}

// What a power loss would leave: the names as of the last directory sync, each with its bytes as
// of the last file sync.
FakeHost FakeHost::DurableImage() const {
  return Image(durable_, [](const Node& node) { return node.durable; });
}

// What the end of the process alone would leave: all names and bytes written so far, synced or
// not.
FakeHost FakeHost::CurrentImage() const {
  return Image(files_, [](const Node& node) { return node.bytes; });
}

FakeHost::Node* FakeHost::Find(const std::string& key) {
  auto it = files_.find(key);
  return it == files_.end() ? nullptr : &nodes_.at(it->second);
}

const FakeHost::Node* FakeHost::Find(const std::string& key) const {
  auto it = files_.find(key);
  return it == files_.end() ? nullptr : &nodes_.at(it->second);
}

FakeHost::Node& FakeHost::Create(const std::string& key) {
  // Each creation takes a new identity, so a file removed and created again under the same name
  // can be told from the old one through Stat.
  Identity identity = nextIdentity_++;
  files_[key] = identity;
  Node& node = nodes_[identity];
  node.modified = ++ticks_;
  return node;
}

// What is wrong with a path for a file operation: 64, 76, 75 (a directory), or 0.
int FakeHost::PathProblem(const std::string& key) const {
  // The order decides which code is seen: a bad name in a missing directory gives 64, not 76.
  if (!IsValidPath(key)) return dos::kBadFileName;
  if (!directories_.count(DirectoryOf(key))) return dos::kPathNotFound;
  if (directories_.count(key)) return dos::kPathFileAccess;
  return dos::kOk;
}

int FakeHost::ChangeProblem(const std::string& key) const {
  if (int code = PathProblem(key)) return code;
  // Creating, removing and renaming change the directory, so its flag counts here and not the
  // file's own. PathProblem has already established that the directory exists, which at() needs.
  return directories_.at(DirectoryOf(key)).readOnly ? dos::kPathFileAccess : dos::kOk;
}

int FakeHost::DirectoryOfPath(std::string_view path, std::string& directory) const {
  std::string key = NormalisedDosPath(path);
  // A trailing backslash makes the path itself the directory: "C:\MSGS\" gives "C:\MSGS", but
  // "C:\MSGS" without it gives "C:".
  directory = !key.empty() && key.back() == '\\' ? DirectoryKey(key) : DirectoryOf(key);
  return directories_.count(directory) ? dos::kOk : dos::kPathNotFound;
}

bool FakeHost::IsOpen(const std::string& key) const {
  auto entry = files_.find(key);
  // Nodes are compared and not names, so a file opened under one name also counts as open under a
  // second, linked one.
  return entry != files_.end() &&
         std::any_of(open_.begin(), open_.end(), [&](const auto& file) { return file.second.node == entry->second; });
}

int FakeHost::Open(std::string_view path, OpenMode mode, FileHandle& handle) {
  if (int code = Frozen()) return code;
  std::string key = NormalisedDosPath(path);
  if (int code = PathProblem(key)) return code;
  Node* node = Find(key);
  if (!node) {
    // Reading needs an existing file; the other modes create a missing one if the directory can be
    // written.
    if (mode == OpenMode::kRead) return dos::kFileNotFound;
    if (int code = ChangeProblem(key)) return code;
    Create(key);
  } else if (mode == OpenMode::kCreateNew) {
    return dos::kFileAlreadyExists;
  } else if (node->unreadable || (node->readOnly && mode != OpenMode::kRead)) {
    return dos::kPathFileAccess;
  }
  handle = nextHandle_++;
  // The handle holds the node's identity, not the name, so it stays with the same file whatever
  // happens to the directory entry.
  open_[handle] = OpenFile{files_.at(key), mode};
  return dos::kOk;
}

int FakeHost::Close(FileHandle handle) {
  if (int code = Frozen()) return code;
  // Closing does not sync: bytes written but not synced are still missing from DurableImage
  // afterwards.
  return open_.erase(handle) ? dos::kOk : dos::kBadFileNumber;
}

FakeHost::Node* FakeHost::OpenNode(FileHandle handle, std::optional<OpenMode> refused) {
  auto it = open_.find(handle);
  // The caller names the one mode it cannot work with: Read refuses append handles, Write refuses
  // read handles. With nullopt the comparison is false for each mode, so any open handle passes.
  if (it == open_.end() || it->second.mode == refused) return nullptr;
  return &nodes_.at(it->second.node);
}

int FakeHost::Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  if (int code = Frozen()) return code;
  Node* node = OpenNode(handle, OpenMode::kAppend);
  if (!node) return dos::kBadFileNumber;
  const std::string& bytes = node->bytes;
  // A read at or past the end succeeds with got 0. With 10 bytes in the file, asking for 5 at
  // offset 8 gives 2.
  got = offset < bytes.size() ? std::min<uint64_t>(size, bytes.size() - offset) : 0;
  if (got) std::memcpy(data, bytes.data() + offset, got);
  return dos::kOk;
}

int FakeHost::Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) {
  if (int code = Frozen()) return code;
  Node* node = OpenNode(handle, OpenMode::kRead);
  if (!node) return dos::kBadFileNumber;
  std::string& bytes = node->bytes;
  // Append mode ignores the offset given and writes at the current end.
  if (open_[handle].mode == OpenMode::kAppend) offset = bytes.size();
  // Just the growth counts: 50 bytes at offset 80 of a 100-byte file need 30 more, so overwriting
  // works even when the disk is full. A refused write changes nothing, as the check comes before
  // the first byte is stored.
  if (capacity_ && offset + size > bytes.size() && UsedBytes() + (offset + size - bytes.size()) > *capacity_) {
    return dos::kDiskFull;
  }
  // A write that begins past the end fills the gap with zero bytes.
  if (bytes.size() < offset + size) bytes.resize(offset + size, '\0');
  if (size) std::memcpy(bytes.data() + offset, data, size);
  node->modified = ++ticks_;
  return dos::kOk;
}

int FakeHost::Length(FileHandle handle, uint64_t& length) {
  if (int code = Frozen()) return code;
  Node* node = OpenNode(handle, std::nullopt);
  if (!node) return dos::kBadFileNumber;
  length = node->bytes.size();
  return dos::kOk;
}

int FakeHost::Sync(FileHandle handle) {
  if (int code = Frozen()) return code;
  Node* node = OpenNode(handle, std::nullopt);
  if (!node) return dos::kBadFileNumber;
  // This secures the contents alone. A new file's name also needs SyncDirectory, or DurableImage
  // will not have the file.
  node->durable = node->bytes;
  return dos::kOk;
}

int FakeHost::Remove(std::string_view path) {
  if (int code = Frozen()) return code;
  std::string key = NormalisedDosPath(path);
  if (int code = PathProblem(key)) return code;
  if (!files_.count(key)) return dos::kFileNotFound;
  if (int code = ChangeProblem(key)) return code;
  if (IsOpen(key)) return dos::kPathFileAccess;
  // Just the current name goes; the durable one stays until the directory is synced, so a power
  // loss before that brings the file back.
  files_.erase(key);
  return dos::kOk;
}

// The checks Rename and Replace share, made before anything changes so that a refused move leaves
// both names as they were. The order is part of the behaviour: a missing source is reported before
// an existing target.
int FakeHost::MoveProblem(const std::string& fromKey, const std::string& toKey, bool replacing) const {
  if (int code = Frozen()) return code;
  if (int code = PathProblem(fromKey)) return code;
  if (int code = PathProblem(toKey)) return code;
  if (!files_.count(fromKey)) return dos::kFileNotFound;
  if (!replacing && files_.count(toKey)) return dos::kFileAlreadyExists;
  if (int code = ChangeProblem(fromKey)) return code;
  if (int code = ChangeProblem(toKey)) return code;
  if (IsOpen(fromKey) || (replacing && IsOpen(toKey))) return dos::kPathFileAccess;
  return dos::kOk;
}

// The two keys must differ, or the erase would drop the file itself. Rename is covered because an
// existing target is refused, and Replace returns early on equal keys.
void FakeHost::Move(const std::string& fromKey, const std::string& toKey) {
  files_[toKey] = files_.at(fromKey);
  files_.erase(fromKey);
}

int FakeHost::Rename(std::string_view from, std::string_view to) {
  std::string fromKey = NormalisedDosPath(from);
  std::string toKey = NormalisedDosPath(to);
  if (int code = MoveProblem(fromKey, toKey, false)) return code;
  Move(fromKey, toKey);
  return dos::kOk;
}

int FakeHost::Replace(std::string_view from, std::string_view to) {
  std::string fromKey = NormalisedDosPath(from);
  std::string toKey = NormalisedDosPath(to);
  if (int code = MoveProblem(fromKey, toKey, true)) return code;
  if (fromKey == toKey) return dos::kOk;
  // The file that moves in takes over the read-only flag of the one it replaces, and this must be
  // read before the target name changes hands.
  if (const Node* replaced = Find(toKey)) Find(fromKey)->readOnly = replaced->readOnly;
  Move(fromKey, toKey);
  return dos::kOk;
}

uint64_t FakeHost::UsedBytes() const {
  // The set counts a file with two names once. An open file without a name still takes space,
  // while one kept just by a durable entry does not.
  std::set<Identity> counted;
  for (const auto& [key, identity] : files_) counted.insert(identity);
  for (const auto& [handle, file] : open_) counted.insert(file.node);
  uint64_t used = 0;
  for (Identity identity : counted) used += nodes_.at(identity).bytes.size();
  return used;
}

int FakeHost::Link(std::string_view from, std::string_view to) {
  std::string fromKey = NormalisedDosPath(from);
  std::string toKey = NormalisedDosPath(to);
  if (int code = Frozen()) return code;
  if (int code = PathProblem(fromKey)) return code;
  if (int code = PathProblem(toKey)) return code;
  if (!files_.count(fromKey)) return dos::kFileNotFound;
  if (files_.count(toKey)) return dos::kFileAlreadyExists;
  // Linking adds a name in the target's directory alone, so the source's directory may be
  // read-only.
  if (int code = ChangeProblem(toKey)) return code;
  if (linksRefused_) return dos::kIllegalFunctionCall;
  // Both names now lead to one node: a write through either shows under both, and removing one
  // leaves the other.
  files_[toKey] = files_.at(fromKey);
  return dos::kOk;
}

int FakeHost::FreeSpace(std::string_view path, uint64_t& bytes) {
  if (int code = Frozen()) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  const uint64_t used = UsedBytes();
  // Without a capacity the answer is 2^40 bytes. SetFile does not check the capacity, so more can
  // be used than there is; the answer is then 0 instead of a wrapped-around huge number.
  bytes = !capacity_ ? uint64_t{1} << 40 : *capacity_ > used ? *capacity_ - used : 0;
  return dos::kOk;
}

int FakeHost::CopyPermissions(std::string_view model, std::string_view path) {
  if (int code = Frozen()) return code;
  const Node* from = Find(NormalisedDosPath(model));
  Node* node = Find(NormalisedDosPath(path));
  if (!from || !node) return dos::kFileNotFound;
  node->readOnly = from->readOnly;
  return dos::kOk;
}

int FakeHost::SyncDirectory(std::string_view path) {
  if (int code = Frozen()) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  // Names alone become durable, and just those of this directory. After a move between directories
  // both need a sync; with just the target synced, the file is durable under both names.
  CopyDirectoryEntries(files_, durable_, directory);
  return dos::kOk;
}

int FakeHost::Stat(std::string_view path, FileStat& stat, Look, Ask ask) {
  if (int code = Frozen()) return code;
  std::string key = NormalisedDosPath(path);
  const int problem = PathProblem(key);
  stat = FileStat{};
  if (problem == dos::kPathFileAccess) {  // a directory
    stat.holds = NameHolds::kOther;
    return dos::kOk;
  }
  if (problem) return problem;
  auto it = files_.find(key);
  // A missing file is not an error: the call succeeds and the caller sees the absence in the
  // untouched default stat.
  if (it == files_.end()) return dos::kOk;
  const Node& node = nodes_.at(it->second);
  // As the POSIX host does, only the facts asked for: a caller that forgets to ask sees none.
  stat = FileStat{NameHolds::kFile, node.bytes.size(), node.modified, it->second,
                  node.readOnly && Asks(ask, Ask::kReadOnly), node.symlink, node.caseTwins && Asks(ask, Ask::kCaseTwins)};
  return dos::kOk;
}

int FakeHost::CheckDirectoryWritable(std::string_view path) {
  if (int code = Frozen()) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  return directories_[directory].readOnly ? dos::kPathFileAccess : dos::kOk;
}

int FakeHost::SyncFileSystem(std::string_view path) {
  if (int code = Frozen()) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  // The path just has to lead to a known directory; the contents and names of the whole fake
  // become durable, not that directory's alone.
  for (auto& [identity, node] : nodes_) node.durable = node.bytes;
  durable_ = files_;
  return dos::kOk;
}

int FakeHost::LockDirectory(std::string_view path, int, LockHandle& lock) {
  if (int code = Frozen()) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  if (directories_[directory].lockedByOther) return dos::kPermissionDenied;
  // A directory this host already holds can be locked again: the same handle comes back with a
  // higher count, and as many unlocks are needed to release it.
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
  // After a crash an unlock does nothing, so destructors that still run cannot alter the locks
  // held at that moment.
  if (crashed_) return;
  auto it = locks_.find(lock);
  // An unknown handle is ignored, and the count is lowered just for a known one. After two locks
  // the first unlock leaves 1 and HoldsLock stays true.
  if (it != locks_.end() && --it->second.count == 0) locks_.erase(it);
}

int FakeHost::ListDirectory(std::string_view path, std::string_view sized, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (int code = Frozen()) return code;
  std::string directory;
  if (int code = DirectoryOfPath(path, directory)) return code;
  if (!directories_.count(directory)) return dos::kPathNotFound;
  for (const std::string& name : FilesIn(directory)) {
    const Node* node = Find(directory.empty() ? name : directory + "\\" + name);
    std::optional<uint64_t> size;
    // A size is filled in just for names that match the sized pattern; the other entries have
    // none, so a caller cannot rely on a size it did not ask for.
    if (node && FoundBySearch(sized, name)) size = node->bytes.size();
    entries.push_back({name, true, node && node->symlink, node && node->caseTwins, size});
  }
  return dos::kOk;
}

int FakeHost::FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) {
  names.clear();
  if (int code = Frozen()) return code;
  std::string key = NormalisedDosPath(pattern);
  std::string dir = DirectoryOf(key);
  listing = Listing::kNoDirectory;
  // A missing directory and an empty match are both successful calls; the caller tells them apart
  // by listing, not by the code.
  if (!directories_.count(dir)) return dos::kOk;
  std::string wanted = NameOf(key);
  for (const std::string& name : FilesIn(dir)) {
    if (FoundBySearch(wanted, name)) names.push_back(name);
  }
  listing = names.empty() ? Listing::kNoMatch : Listing::kMatches;
  return dos::kOk;
}

void FakeHost::Write(std::string_view text) {
  // The text goes to both records: console_ stays plain for comparing words, while colored_ also
  // receives the marks of SetColor.
  console_.append(text);
  colored_.append(text);
}

void FakeHost::SetColor(int foreground, int background) {
  // A change to foreground 7 on background 0 appears as "{7,0}" at the place where it happened in
  // the output.
  colored_ += "{" + std::to_string(foreground) + "," + std::to_string(background) + "}";
}

}  // namespace tidemark
