// Names are kept as the run spells them, case folded and with "/" read as
// "\": a directory the run reaches by two spellings (a drive letter and a
// relative path) is two directories here.
#include "host/overlay_file_system.h"

#include <algorithm>
#include <set>
#include <utility>

#include "dos/dos_names.h"

namespace tidemark {
namespace {

// The first file the run creates gets 2^63 + 1, as nextIdentity_ counts from 1.
constexpr uint64_t kOwnIdentity = uint64_t{1} << 63;

// Makes the form in which names_ is keyed and names are compared, so "data/x" and "data\x" are one
// name. A lookup in names_ with a path that has not been through here can miss its entry.
std::string Key(std::string_view path) {
  std::string key = FoldCase(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

}  // namespace

// One file, apart from its name. names_ and open_ share it, so a file that is removed or replaced
// while open lives on until its last handle closes. The key points back to the entry in names_ and
// has to change together with it, which GiveName and TakeName see to.
struct OverlayFileSystem::Node {
  explicit Node(OverlayFile file) : contents(std::move(file)) {}

  OverlayFile contents;
  FileStat facts;              // size aside: identity, time, permission as the run has left them
  std::string key;             // the name it has now, "" when it has none
  int opened = 0;              // handles of this layer open on it
  bool written = false;        // the run wrote to it, if only the bytes it had
  FileHandle realHandle = -1;  // the real file underneath, while open here
};

OverlayFileSystem::OverlayFileSystem(FileSystem& real) : FileSystemWrapper(real) {}

// A node can turn up here once for each of its handles; CloseReal resets realHandle, so the real
// file is closed just once. Nodes that are not open need no visit, as Close has already closed
// theirs.
OverlayFileSystem::~OverlayFileSystem() {
  for (auto& [handle, file] : open_) CloseReal(*file.node);
}

std::shared_ptr<OverlayFileSystem::Node> OverlayFileSystem::NewNode(OverlayFile contents) {
  return std::make_shared<Node>(std::move(contents));
}

std::size_t OverlayFileSystem::HeldPieces() const {
  std::size_t pieces = 0;
  for (const auto& [key, name] : names_) {
    if (name.node) pieces += name.node->contents.PieceCount();
  }
  // Files open here that have no name any more, each once.
  std::set<const Node*> unnamed;
  // A removed or replaced file still holds its pieces while it is open. The set keeps a file with
  // two handles from being counted twice.
  for (const auto& [handle, file] : open_) {
    if (file.node->key.empty() && unnamed.insert(file.node.get()).second) pieces += file.node->contents.PieceCount();
  }
  return pieces;
}

OverlayFileSystem::Name* OverlayFileSystem::Find(std::string_view path) {
  auto it = names_.find(Key(path));
  return it == names_.end() ? nullptr : &it->second;
}

// Nothing is recorded until both questions to the real file system have succeeded, so a failure
// leaves the name untouched. The size found here becomes the file's length from now on.
int OverlayFileSystem::AdoptReal(std::string_view path, std::shared_ptr<Node>& node) {
  uint64_t size = 0;
  FileStat facts;
  if (int code = SizeOf(target(), path, size)) return code;
  // The node answers every later Stat of the name, and refuses writes to a read-only file.
  if (int code = StatOf(target(), path, facts, Ask::kReadOnly | Ask::kCaseTwins)) return code;
  node = NewNode(OverlayFile(spool_, std::string(path), size));
  node->facts = facts;
  node->key = Key(path);
  // An order of 0 marks the file as the real one of this name, which FindFiles leaves in its place
  // and Close may forget.
  names_[node->key] = Name{node, 0};
  return dos::kOk;
}

int OverlayFileSystem::FileAt(std::string_view path, std::shared_ptr<Node>& node) {
  if (Name* name = Find(path)) {
    // A name the run has taken away is answered here, without asking the real file system, where
    // the file still exists.
    if (!name->node) return dos::kFileNotFound;
    node = name->node;
    return dos::kOk;
  }
  return AdoptReal(path, node);
}

int OverlayFileSystem::NameFree(std::string_view path) {
  if (Name* name = Find(path)) return name->node ? dos::kFileAlreadyExists : dos::kOk;
  uint64_t size = 0;
  // The real file system's answer is turned round: finding a file is the failure, and not finding
  // one is the success. Other codes pass through, and the name is not adopted.
  const int code = SizeOf(target(), path, size);
  if (code == dos::kOk) return dos::kFileAlreadyExists;
  return code == dos::kFileNotFound ? dos::kOk : code;
}

// The real directory is asked although nothing will be written to it, so the dry run is refused
// where the directory check would refuse a real one.
int OverlayFileSystem::MayChange(std::string_view path) { return target().CheckDirectoryWritable(path); }

void OverlayFileSystem::GiveName(std::string_view path, std::shared_ptr<Node> node) {
  node->key = Key(path);
  Name& name = names_[node->key];
  // The file that loses this name may still be open. With its key cleared, closing it later cannot
  // find and erase the entry that now belongs to another file.
  if (name.node) name.node->key.clear();
  // nextAdded_ starts at 1, so a name given here is never taken for an untouched real one.
  name = Name{std::move(node), nextAdded_++};
}

void OverlayFileSystem::TakeName(std::string_view path) {
  Name& name = names_[Key(path)];
  if (name.node) name.node->key.clear();
  // The entry stays, with no node, instead of being erased: without it the lookups would fall
  // through to the real file and the removed file would come back.
  name = Name{};
}

// The name from must already have a node, which Rename and Replace ensure by calling FileAt first.
// The local pointer keeps that node alive between the two calls, when names_ no longer holds it.
void OverlayFileSystem::MoveName(std::string_view from, std::string_view to) {
  std::shared_ptr<Node> node = names_[Key(from)].node;
  TakeName(from);
  GiveName(to, node);
}

OverlayFileSystem::OpenFile* OverlayFileSystem::Handle(FileHandle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

// The reader refers to node without owning it, so it must not outlive the file; Read uses it
// within a single call. It opens the path the file was adopted under, not its present name, so a
// file the run has renamed still finds its real bytes.
OverlayFile::RealReader OverlayFileSystem::RealReaderOf(Node& node) {
  return [this, &node](uint64_t offset, void* data, std::size_t size, std::size_t& got) {
    if (node.realHandle < 0) {
      if (int code = target().Open(node.contents.realPath(), OpenMode::kRead, node.realHandle)) {
        // Whatever a failed Open left in the handle, the next read has to see a closed file and
        // try again.
        node.realHandle = -1;
        return code;
      }
    }
    return target().Read(node.realHandle, offset, data, size, got);
  };
}

void OverlayFileSystem::CloseReal(Node& node) {
  if (node.realHandle < 0) return;
  target().Close(node.realHandle);
  node.realHandle = -1;
}

int OverlayFileSystem::Open(std::string_view path, OpenMode mode, FileHandle& handle) {
  std::shared_ptr<Node> node;
  int code = FileAt(path, node);
  if (code == dos::kOk) {
    if (mode == OpenMode::kCreateNew) return dos::kFileAlreadyExists;
    if (mode != OpenMode::kRead && node->facts.readOnly) return dos::kPathFileAccess;
  } else if (code == dos::kFileNotFound && mode != OpenMode::kRead) {
    if (int refused = MayChange(path)) return refused;
    node = NewNode(OverlayFile(spool_));
    node->facts.identity = kOwnIdentity | nextIdentity_++;
    GiveName(path, node);
  } else {
    return code;
  }
  ++node->opened;
  // Handles are numbered by this layer and mean nothing to the real file system, whose own handle
  // is kept in the node.
  handle = nextHandle_++;
  open_[handle] = OpenFile{std::move(node), mode};
  return dos::kOk;
}

int OverlayFileSystem::Close(FileHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kBadFileNumber;
  // Keeps the file alive past the erase: for a file without a name, the entry in open_ may be the
  // last thing holding it.
  std::shared_ptr<Node> node = std::move(it->second.node);
  open_.erase(it);
  if (--node->opened > 0) return dos::kOk;
  CloseReal(*node);
  // A real file the run only read is forgotten, so it costs nothing.
  auto name = names_.find(node->key);
  // The entry may go only if asking the real file system again would give the same answer. A write
  // of no bytes leaves the contents as they were but still sets written and moves the modified
  // time, so that file is kept.
  if (name != names_.end() && name->second.added == 0 && !node->written && node->contents.SameAsReal() &&
      Key(node->contents.realPath()) == node->key) {
    names_.erase(name);
  }
  return dos::kOk;
}

int OverlayFileSystem::Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  OpenFile* file = Handle(handle);
  if (!file || file->mode == OpenMode::kAppend) return dos::kBadFileNumber;
  return file->node->contents.Read(offset, data, size, got, RealReaderOf(*file->node));
}

int OverlayFileSystem::Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) {
  OpenFile* file = Handle(handle);
  if (!file || file->mode == OpenMode::kRead) return dos::kBadFileNumber;
  Node& node = *file->node;
  // The caller's offset is ignored. The end is looked up at each write, so two append handles on
  // one file add after each other's bytes.
  if (file->mode == OpenMode::kAppend) offset = node.contents.length();
  if (int code = node.contents.Write(offset, data, size)) return code;
  // No clock is read: one step is enough for a later Stat to show a different time. A failed write
  // has returned before this and leaves the time alone.
  ++node.facts.modified;
  node.written = true;
  return dos::kOk;
}

int OverlayFileSystem::Length(FileHandle handle, uint64_t& length) {
  OpenFile* file = Handle(handle);
  if (!file) return dos::kBadFileNumber;
  length = file->node->contents.length();
  return dos::kOk;
}

int OverlayFileSystem::Sync(FileHandle handle) { return Handle(handle) ? dos::kOk : dos::kBadFileNumber; }

int OverlayFileSystem::SyncDirectory(std::string_view) { return dos::kOk; }

int OverlayFileSystem::SyncFileSystem(std::string_view) { return dos::kOk; }

// Handles open on the file go on working, as they hold the node and only the name is taken.
int OverlayFileSystem::Remove(std::string_view path) {
  std::shared_ptr<Node> node;
  if (int code = FileAt(path, node)) return code;
  if (int code = MayChange(path)) return code;
  TakeName(path);
  return dos::kOk;
}

// The checks all come before MoveName, so a refusal leaves both names with the files they had. An
// existing file at to is refused here, where Replace accepts it.
int OverlayFileSystem::Rename(std::string_view from, std::string_view to) {
  std::shared_ptr<Node> node;
  if (int code = FileAt(from, node)) return code;
  if (int code = NameFree(to)) return code;
  if (int code = MayChange(from)) return code;
  if (int code = MayChange(to)) return code;
  MoveName(from, to);
  return dos::kOk;
}

int OverlayFileSystem::Replace(std::string_view from, std::string_view to) {
  std::shared_ptr<Node> node;
  if (int code = FileAt(from, node)) return code;
  int code = NameFree(to);
  if (code != dos::kOk && code != dos::kFileAlreadyExists) return code;
  if (int refused = MayChange(from)) return refused;
  if (int refused = MayChange(to)) return refused;
  // Two spellings of one name need no move. Going on would give the file a new order, and a real
  // file would lose its place in listings.
  if (Key(from) == Key(to)) return dos::kOk;
  // The file keeps the replaced one's permission, as a real replace does.
  std::shared_ptr<Node> replaced;
  // FileAt adopts a real file at to if the run has not touched it yet, which brings in the
  // permission to copy.
  if (code == dos::kFileAlreadyExists && FileAt(to, replaced) == dos::kOk) {
    node->facts.readOnly = replaced->facts.readOnly;
  }
  MoveName(from, to);
  return dos::kOk;
}

// Links are refused even when both names are fine, but a missing from or a taken to is reported
// first with its own code.
int OverlayFileSystem::Link(std::string_view from, std::string_view to) {
  std::shared_ptr<Node> node;
  if (int code = FileAt(from, node)) return code;
  if (int code = NameFree(to)) return code;
  return dos::kIllegalFunctionCall;
}

int OverlayFileSystem::CopyPermissions(std::string_view model, std::string_view path) {
  std::shared_ptr<Node> node;
  if (int code = FileAt(model, node)) return code;
  return FileAt(path, node);
}

int OverlayFileSystem::Stat(std::string_view path, FileStat& stat, Look look, Ask ask) {
  Name* name = Find(path);
  if (!name) return target().Stat(path, stat, look, ask);
  stat = FileStat{};
  // A name the run removed is a successful answer with a blank FileStat, not an error, and the
  // real file is not consulted.
  if (!name->node) return dos::kOk;
  stat = name->node->facts;
  // AdoptReal asked for both facts whatever the caller wants, so those not asked for are cleared
  // here.
  stat.readOnly = stat.readOnly && Asks(ask, Ask::kReadOnly);
  stat.caseTwins = stat.caseTwins && Asks(ask, Ask::kCaseTwins);
  stat.holds = NameHolds::kFile;
  stat.size = name->node->contents.length();
  return dos::kOk;
}

int OverlayFileSystem::FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) {
  names.clear();
  std::vector<std::string> real;
  Listing realListing = Listing::kNoMatch;
  // A real directory that cannot be listed shows only the files the run named there.
  if (target().FindFiles(pattern, real, realListing) != dos::kOk) real.clear();
  listing = realListing;
  if (listing == Listing::kNoDirectory) return dos::kOk;
  const std::string key = Key(pattern);
  const std::string directory(DirectoryOfPath(key));
  // The directory part keeps its closing separator, so directory + name gives a key of names_:
  // "data\*.dat" splits into "data\" and "*.dat". wanted points into key, which has to stay
  // unchanged while it is used.
  const std::string_view wanted = std::string_view(key).substr(directory.size());
  // Real files keep their places unless the run removed them or gave their names other files.
  for (std::string& name : real) {
    auto it = names_.find(directory + name);
    // A real name whose file the run has replaced is left out here and comes in below with the
    // run's files, so it is listed once.
    if (it == names_.end() || (it->second.node && it->second.added == 0)) names.push_back(std::move(name));
  }
  // Files the run named come after them, in the order it named them, as a real directory lists new entries.
  std::vector<std::pair<uint64_t, std::string>> added;
  // The map is sorted, so the keys that begin with the directory lie together and the walk can
  // stop at the first that does not. An empty directory part walks the whole map.
  for (auto it = names_.lower_bound(directory); it != names_.end() && it->first.starts_with(directory); ++it) {
    const std::string name = it->first.substr(directory.size());
    // The prefix also matches deeper paths: under "data\" the key "data\old\x.dat" leaves
    // "old\x.dat", which still has a directory part and is skipped.
    if (!it->second.node || it->second.added == 0 || !DirectoryOfPath(name).empty()) continue;
    if (FoundBySearch(wanted, name)) added.emplace_back(it->second.added, name);
  }
  // If the run named b and then a, they carry orders 1 and 2 and are listed as b, a. Orders do not
  // repeat, so the names never decide.
  std::sort(added.begin(), added.end());
  for (auto& [order, name] : added) names.push_back(std::move(name));
  // Worked out afresh, as the run may have removed all the real matches or added the only one.
  listing = names.empty() ? Listing::kNoMatch : Listing::kMatches;
  return dos::kOk;
}

}  // namespace tidemark
