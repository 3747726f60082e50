#pragma once
// What a file run keeps so that it can be taken back: the old content of every file it put in
// place, without a copy where a copy can be spared. A file replaced by a rename keeps its old
// inode under another name (a hard link made before the rename); a file rewritten in place keeps
// the backup of its old content that the rewrite makes anyway.
//
// Each folder's kept files live in a store of their own, a hidden folder beside the files
// (".textmason-undo." and a random part), locked (flock) for as long as the store lives. A store
// that nobody holds locked was left by a program that was killed: the next run in that folder
// removes it.

#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Folder.h"
#include "platform/LockedFile.h"
#include "platform/TempFiles.h"

namespace textmason {

// What taking back a run did.
struct UndoReport {
  struct Left {
    std::string path;
    std::string reason;  // empty when the file was changed (or removed, locked) since the run
  };
  std::vector<std::string> restored;  // the files put back as they were before the run
  std::vector<Left> left;             // the files left as they are
};

// A file that a run put in place without keeping its old content (`error`: why not).
struct NotKept {
  std::string path;
  int error;
};

class UndoStore {
 public:
  // A store that keeps nothing (`keep` false) still removes the stale stores of the folders
  // that a run meets.
  explicit UndoStore(bool keep = true) : keep_(keep) {}
  UndoStore(const UndoStore&) = delete;
  UndoStore& operator=(const UndoStore&) = delete;
  // Removes what the store keeps, quietly (what cannot be removed is stale for the next run).
  ~UndoStore();

  // True while the store holds a file to take back.
  bool CanUndo() const { return !entries_.empty(); }
  // The files put in place without their old content being kept (a full disk, a file system
  // without hard links), in run order.
  const std::vector<NotKept>& NotKeptFiles() const { return notKept_; }

  // Puts every file the run changed back as it was before, unless it was changed since (by
  // anyone: its inode, size, modification or change time differ from what the run left), and
  // then removes the store. A file is put back as safely as a run writes it: locked, by a
  // rename of its old inode, or in place behind a backup when it must keep its inode.
  UndoReport Undo();
  // Removes every store and forgets the run.
  void Discard();

  // --- For the run (platform/SafeRewrite) -------------------------------------------------------

  // Where a file's old content is kept: an entry of the store, or none.
  struct Keeping {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t entry = kNone;
    bool linked = false;  // the link was made for this rewrite
  };

  // Removes the stores in `folder` that killed programs left, once a folder.
  void RemoveStale(const Folder& folder);
  // Before the file `file`, named `name` in `folder`, is replaced by a rename: keeps its inode.
  // A file whose old content is kept already (this run put it in place) needs nothing.
  Keeping BeforeReplace(const std::shared_ptr<const Folder>& folder, const std::string& name,
                        const LockedFile& file);
  // After the rename: `fd` is the file now in place.
  void Replaced(const Keeping& keeping, int fd);
  // The rename was refused (the file is rewritten in place instead).
  void NotReplaced(const Keeping& keeping);
  // After `file` was rewritten in place behind `backup`: takes the backup into the store, unless
  // the old content is kept already. False when the caller is to remove it.
  bool KeepBackup(const std::shared_ptr<const Folder>& folder, const LockedFile& file,
                  TempFile& backup);

 private:
  struct Store {
    std::shared_ptr<const Folder> folder;  // of the files
    std::string name;                      // of the store in that folder
    std::shared_ptr<const Folder> files;   // the store itself, locked
  };
  struct Entry {
    size_t store;
    std::string name;  // of the file in its folder
    std::string kept;  // of its old content in the store
    bool inPlace;      // the kept content is a copy, to be written back into the file's inode
    struct stat after;
    bool complete;     // `after` is known
  };

  // The store of `folder`, made at its first use; kNone when none can be made there.
  size_t StoreFor(const std::shared_ptr<const Folder>& folder, const std::string& forFile);
  void Completed(size_t entry, const struct stat& after);
  void FlushKeptContents() const;
  bool Restore(const Entry& entry);

  bool keep_;
  std::vector<Store> stores_;
  std::map<std::string, size_t> storeOf_;  // folder path -> its store
  std::set<std::string> swept_;            // folder paths looked at for stale stores
  std::map<std::string, int> noStore_;     // folder path -> why it has no store
  std::vector<Entry> entries_;
  std::map<std::pair<dev_t, ino_t>, size_t> madeByRun_;  // the file in place -> its entry
  std::vector<NotKept> notKept_;
};

}  // namespace textmason
