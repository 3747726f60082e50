#pragma once
// Rewriting locked files so that each never holds anything but its old or its new content, with
// one flush for a whole group of files.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BackgroundCloser.h"
#include "platform/BackgroundWriter.h"
#include "platform/Folder.h"
#include "platform/InPlaceRewrite.h"
#include "platform/LockedFile.h"
#include "platform/TempFiles.h"
#include "platform/UndoStore.h"

namespace textmason {

// Raises the process's limit of open files (its soft limit, up to the hard one) so far that a
// group can hold as many files as its other bounds allow; each file of a group keeps a few
// descriptors open until it is in place. Nothing changes when the limit is high enough already.
void AllowGroupsTheirDescriptors();

// The folder of the files that one thread begins rewrites of, kept open from one file to the
// next, and what is known of the backups of unfinished rewrites in it.
class FolderCache {
 public:
  // The open folder at `path` (as FolderOf gives it); the previous file's is used again. Throws
  // Error.
  std::shared_ptr<const Folder> FolderAt(const std::string& path);
  // False when the file `file` of the last folder that FolderAt gave cannot have a backup of an
  // unfinished rewrite beside it. A folder is listed once several of its files were met; until
  // then, and for files changed since, the backup is looked for.
  bool MayHoldBackup(const struct stat& file);

 private:
  std::shared_ptr<const Folder> lastFolder_;
  size_t filesInFolder_ = 0;              // of lastFolder_, met so far
  std::optional<FolderBackups> backups_;  // of lastFolder_, once it is listed
};

// What the rewrites of one run share: the files that renames replaced (closed in the background)
// and the folders to flush at the end. Used by the thread that puts the files in place.
class RewriteRun {
 public:
  RewriteRun() = default;
  RewriteRun(const RewriteRun&) = delete;
  RewriteRun& operator=(const RewriteRun&) = delete;
  // Closes the replaced files that were not handed to the closer.
  ~RewriteRun();

  // The folders of the thread that puts the files in place, for the rewrites it begins itself.
  FolderCache& Folders() { return folders_; }

  // Keeps the old content of the files the run puts in place in `undo` (when not null), which
  // also removes the stale stores of the folders where the run puts files in place.
  void KeepForUndo(UndoStore* undo) { undo_ = undo; }
  UndoStore* Undo() const { return undo_; }

  // Takes a file on a disk that a rename replaced; its descriptor is closed in the background
  // once CloseReplaced() is called.
  void Replaced(LockedFile file);
  // Hands the replaced files taken since the last call to the background closer, all at once.
  void CloseReplaced();
  // Remembers a folder on a disk whose entries changed, to be flushed by Finish().
  void FolderChanged(const std::shared_ptr<const Folder>& folder);
  // Waits for the background closes and flushes the changed folders. Throws Error.
  void Finish();

 private:
  FolderCache folders_;
  UndoStore* undo_ = nullptr;
  std::set<std::string> changed_;  // paths: a run may change more folders than it may keep open
  std::vector<int> replaced_;      // descriptors of replaced files, waiting for CloseReplaced()
  BackgroundCloser closer_;
};

// The new content of a locked file, written to a temporary file beside it and put in place by
// Commit(). A rewrite that is destroyed uncommitted removes its temporary file and leaves the file
// as it was.
class FileRewrite {
 public:
  // Starts the rewrite of a locked file: restores the file first when an earlier run was cut short
  // while rewriting it in place, and creates its temporary file (after removing a stale one).
  // `folders` are the calling thread's. Returns nothing when a running program owns the file's
  // temporary files. Throws Error.
  static std::unique_ptr<FileRewrite> Begin(LockedFile file, FolderCache& folders);
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;
  ~FileRewrite();

  LockedFile& File() { return file_; }
  size_t Length() const { return length_; }

  // Appends bytes to the new content. Throws Error on any failed or short write; for a large file,
  // whose content is written in the background, at a later Write or at Complete.
  void Write(std::string_view bytes);
  // For a large file, the string that gathers the bytes to write: a caller may append to it and
  // then call Appended with the count. Null for a small file.
  std::string* Buffer() { return background_ ? &background_->Buffer() : nullptr; }
  void Appended(size_t count);
  // The new content is complete: carries the file's owner, group, permissions and extended
  // attributes over to it (or, where the owner cannot be given away, chooses the in-place
  // rewrite) and starts writing it out to the disk. Throws Error.
  void Complete();
  // Gives the new content up; the file stays as it is. Throws Error when the temporary file cannot
  // be removed.
  void Discard();

  // Waits until the new content is written out. Throws Error.
  void WaitForWriteOut();
  // Flushes the new content to the disk, and with it the files of its file system that were
  // written out before. Throws Error.
  void FlushToDisk();
  dev_t Device() const { return folder_->Device(); }
  bool OnDisk() const { return folder_->OnDisk(); }

  // Puts the flushed new content in place: by a rename, or in place behind a backup for a file
  // that must keep its inode (several hard links, an owner that cannot be carried over, a file
  // that can be written but not replaced, a file that another descriptor may have open).
  // Returns false, changing nothing, when another program changed or replaced the file since it
  // was opened. Throws Error; the file then keeps its old content.
  bool Commit(RewriteRun& run);

 private:
  FileRewrite(LockedFile file, std::shared_ptr<const Folder> folder, std::string name,
              TempFile temp);
  void CarryAttributesOver();

  LockedFile file_;
  std::shared_ptr<const Folder> folder_;
  std::string name_;  // the file's name in its folder
  TempFile temp_;
  size_t length_ = 0;
  bool keepInode_ = false;
  std::unique_ptr<BackgroundWriter> background_;  // for a large file
};

// Complete rewrites waiting to be put in place together: one flush commits the new content of all
// of them to the disk, then each is put in place in the order they came. Each file stays locked
// until then.
class RewriteGroup {
 public:
  // Told of each rewrite right after it was put in place, or found changed by another program
  // (`committed` false); `tag` is the one given to Add. What it throws ends the commit: the
  // rewrites after it are given up.
  using Committed = std::function<void(size_t tag, bool committed)>;

  RewriteGroup(RewriteRun& run, Committed committed);
  RewriteGroup(const RewriteGroup&) = delete;
  RewriteGroup& operator=(const RewriteGroup&) = delete;
  // Gives up the rewrites not yet committed: their files stay as they are.
  ~RewriteGroup();

  // True when a rewrite of the group is for the file `file`.
  bool Holds(const FileIdentity& file) const;
  // Adds a complete rewrite; commits the group once it is full (in files, bytes or descriptors),
  // and at once while all its files are in memory.
  // Throws what Commit throws.
  void Add(std::unique_ptr<FileRewrite> rewrite, size_t tag);
  // Puts the group's rewrites in place, in order. Throws Error when one fails: those before it are
  // in place, it and those after it are given up.
  void Commit();

 private:
  struct Member {
    std::unique_ptr<FileRewrite> rewrite;
    size_t tag;
  };
  void Flush(const std::vector<Member>& members);

  RewriteRun& run_;
  Committed committed_;
  std::vector<Member> members_;
  size_t bytes_ = 0;
  size_t maxFiles_;
};

}  // namespace textmason
