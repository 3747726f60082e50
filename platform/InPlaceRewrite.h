#pragma once
// Rewriting a file in place, for a file that must keep its inode: one with several hard links, one
// whose owner the run cannot give to a new file, one that can be written but not replaced. A
// flushed backup of the old content beside the file is its true content while it is rewritten.

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include "platform/Folder.h"
#include "platform/LockedFile.h"
#include "platform/TempFiles.h"

namespace textmason {

class UndoStore;

// What one listing of a folder tells about the backups in it, so that the files of a folder that
// holds none need not each be looked for one.
class FolderBackups {
 public:
  // Lists the backups of `folder`. A folder that cannot be listed may hold a backup of any file.
  static FolderBackups List(const Folder& folder);

  // False when the file `file` of the folder, opened after the listing, cannot have a backup: the
  // listing found none of its names, and the file has not changed since the folder was listed.
  // (A backup made later, by a program killed in the middle of the file's rewrite, was made before
  // the file changed, and that change is dated by the file system's own clock no earlier than the
  // folder's last change before the listing.)
  bool MayHold(const Folder& folder, const struct stat& file) const;

 private:
  FolderBackups(const struct timespec& listedAfter, std::set<std::string> names, bool complete)
      : listedAfter_(listedAfter), names_(std::move(names)), complete_(complete) {}

  struct timespec listedAfter_;  // the folder's modification time before it was listed
  std::set<std::string> names_;  // of backups and partial backups
  bool complete_;                // false when the folder could not be listed
};

// Puts back the old content of a file whose in-place rewrite an earlier run did not finish (it was
// killed, or the machine stopped) from the backup that run left, and removes a backup that a run
// left unfinished (the file itself was not touched then). Returns false when a running program
// owns one of them. Throws Error.
bool RestoreUnfinishedRewrite(const std::shared_ptr<const Folder>& folder, LockedFile& file);

// Replaces the content of `file` by the `length` bytes of `newContent`, in place, behind a backup
// of its old content: the backup is flushed before the first byte of the file changes, and removed
// once the new content is flushed, unless `undo` takes it to keep. Handled signals wait until the
// file is complete again. `newContent` is removed, its descriptor stays open. Throws Error; the
// file then keeps its old content (if even putting that back fails, the message names the backup
// that holds it).
void RewriteInPlace(const std::shared_ptr<const Folder>& folder, LockedFile& file,
                    TempFile& newContent, size_t length, UndoStore* undo = nullptr);

}  // namespace textmason
