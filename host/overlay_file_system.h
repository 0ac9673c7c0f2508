// A copy-on-write file system for a dry run. Reads see the real files plus
// the run's own changes; every change (a write, a file created, renamed,
// replaced or removed) stays in this layer, so the real files keep their
// bytes and times. Renames move a name, never bytes; what the run writes goes
// to an unnamed temporary file (SpoolFile), so memory holds only names and
// the pieces of each file (see OverlayFile). Syncs do nothing; locks (which
// make no file) and listings are the real file system's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system_wrapper.h"
#include "host/overlay_file.h"

namespace tidemark {

class OverlayFileSystem : public FileSystemWrapper {
 public:
  explicit OverlayFileSystem(FileSystem& real);
  ~OverlayFileSystem() override;
  OverlayFileSystem(const OverlayFileSystem&) = delete;
  OverlayFileSystem& operator=(const OverlayFileSystem&) = delete;

  // The pieces of all the files the run holds now: what its memory grows with.
  std::size_t HeldPieces() const;

  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override;
  int Close(FileHandle handle) override;
  int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) override;
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override;
  int Length(FileHandle handle, uint64_t& length) override;
  int Sync(FileHandle handle) override;
  int Remove(std::string_view path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int SyncDirectory(std::string_view path) override;
  int Stat(std::string_view path, FileStat& stat, Look look, Ask ask) override;
  int Replace(std::string_view from, std::string_view to) override;
  int SyncFileSystem(std::string_view path) override;
  // A file keeps one name here: a dry run takes the rename order, which leaves the same files.
  int Link(std::string_view from, std::string_view to) override;
  // Permission bits stay the real files' own; only whether the file is there is checked.
  int CopyPermissions(std::string_view model, std::string_view path) override;
  int FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) override;

 private:
  struct Node;
  // What the run has made of one name.
  struct Name {
    std::shared_ptr<Node> node;  // null: the run removed the file or renamed it away
    uint64_t added = 0;          // 0: the real file of this name, where the real host lists it; else
                                 // the order in which the run gave the name a file
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    OpenMode mode;
  };

  std::shared_ptr<Node> NewNode(OverlayFile contents);
  // The name's entry, or null when the run has not touched the name.
  Name* Find(std::string_view path);
  // The real file at a name the run has not touched; 0 or what SizeOf and StatOf give.
  int AdoptReal(std::string_view path, std::shared_ptr<Node>& node);
  // The file at path, the run's own or the real one; 0, 53 or what SizeOf gives.
  int FileAt(std::string_view path, std::shared_ptr<Node>& node);
  // 0 when path names no file, 58 when it does, else what is wrong with the path.
  int NameFree(std::string_view path);
  // What a change of path's directory would meet: 0, or 75 for a directory the run may not change.
  int MayChange(std::string_view path);
  // Moves the file at from to the name to, whose present file (if any) it replaces.
  void MoveName(std::string_view from, std::string_view to);
  void GiveName(std::string_view path, std::shared_ptr<Node> node);
  // The name no longer has a file.
  void TakeName(std::string_view path);
  OpenFile* Handle(FileHandle handle);
  // Reads the real file underneath node, opening it when first needed.
  OverlayFile::RealReader RealReaderOf(Node& node);
  // Closes the real file underneath node.
  void CloseReal(Node& node);

  SpoolFile spool_;  // before the files, which refer to it
  std::map<std::string, Name> names_;  // by folded path
  std::map<FileHandle, OpenFile> open_;
  FileHandle nextHandle_ = 1;
  uint64_t nextAdded_ = 1;
  uint64_t nextIdentity_ = 1;             // of the files the run creates, told apart from real ones by the top bit
};

}  // namespace tidemark
