#include "platform/UndoStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/InPlaceRewrite.h"

namespace textmason {
namespace {

constexpr std::string_view kStorePrefix = ".textmason-undo.";

std::string RandomPart() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string part;
  for (int i = 0; i < 4; ++i) {
    for (unsigned value = source(), digit = 0; digit < 4; ++digit, value >>= 4)
      part += kDigits[value & 15];
  }
  return part;
}

// The name of a file's old content in the store: the inode that holds it (for a copy, the inode
// of the file it is the copy of), which no other file of the run can have while it is kept.
std::string KeptName(const Folder& folder, const struct stat& file) {
  const std::string inode = std::to_string(file.st_ino);
  if (file.st_dev == folder.Device()) return inode;
  return std::to_string(file.st_dev) + "-" + inode;
}

std::pair<dev_t, ino_t> IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when `now` is still the file as the run left it.
bool Unchanged(const struct stat& now, const struct stat& after) {
  return now.st_dev == after.st_dev && now.st_ino == after.st_ino &&
         now.st_size == after.st_size && SameTime(now.st_mtim, after.st_mtim) &&
         SameTime(now.st_ctim, after.st_ctim);
}

// Removes every entry of the open folder `fd`; quietly, what stays is removed with the store by
// a later run.
void RemoveEntries(int fd) {
  const int listing = dup(fd);
  DIR* const dir = listing < 0 ? nullptr : fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) close(listing);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) unlinkat(fd, name.c_str(), 0);
}

// The names in `folder` that may be stores.
std::vector<std::string> StoreNames(const Folder& folder) {
  std::vector<std::string> names;
  const int fd = openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* const dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(kStorePrefix) &&
        (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
      names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// Removes the store `name` of `folder` when no program holds it.
void RemoveStoreIfStale(const Folder& folder, const std::string& name) {
  const int fd = openat(folder.Descriptor(), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // gone meanwhile, or another user's
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    RemoveEntries(fd);
    unlinkat(folder.Descriptor(), name.c_str(), AT_REMOVEDIR);
  }
  close(fd);
}

}  // namespace

UndoStore::~UndoStore() { Discard(); }

void UndoStore::Discard() {
  for (const Store& store : stores_) {
    RemoveEntries(store.files->Descriptor());
    unlinkat(store.folder->Descriptor(), store.name.c_str(), AT_REMOVEDIR);
  }
  stores_.clear();
  storeOf_.clear();
  entries_.clear();
  madeByRun_.clear();
}

// --- Keeping -------------------------------------------------------------------------------------

void UndoStore::RemoveStale(const Folder& folder) {
  if (!swept_.insert(folder.Path()).second) return;
  for (const std::string& name : StoreNames(folder)) RemoveStoreIfStale(folder, name);
}

size_t UndoStore::StoreFor(const std::shared_ptr<const Folder>& folder,
                           const std::string& forFile) {
  if (const auto found = storeOf_.find(folder->Path()); found != storeOf_.end())
    return found->second;
  if (const auto refused = noStore_.find(folder->Path()); refused != noStore_.end()) {
    notKept_.push_back({forFile, refused->second});
    return Keeping::kNone;
  }
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    const std::string name = std::string(kStorePrefix) + RandomPart();
    if (mkdirat(folder->Descriptor(), name.c_str(), 0700) != 0) {
      error = errno;
      continue;
    }
    std::shared_ptr<const Folder> files;
    try {
      files = Folder::Open(folder->PathOf(name) + "/");
    } catch (const Error&) {
      error = EIO;
      unlinkat(folder->Descriptor(), name.c_str(), AT_REMOVEDIR);
      break;
    }
    // A run that took the new store for a stale one in the instant before it was locked removes
    // it: the lock must be this program's and the store still there.
    struct stat locked {};
    struct stat named {};
    if (flock(files->Descriptor(), LOCK_EX | LOCK_NB) != 0) {
      error = errno == EWOULDBLOCK ? EEXIST : errno;
      if (error != EEXIST) unlinkat(folder->Descriptor(), name.c_str(), AT_REMOVEDIR);
      continue;
    }
    if (fstat(files->Descriptor(), &locked) != 0 ||
        fstatat(folder->Descriptor(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(locked) != IdentityOf(named)) {
      error = EEXIST;
      continue;
    }
    stores_.push_back({folder, name, std::move(files)});
    storeOf_[folder->Path()] = stores_.size() - 1;
    return stores_.size() - 1;
  }
  noStore_[folder->Path()] = error;
  notKept_.push_back({forFile, error});
  return Keeping::kNone;
}

UndoStore::Keeping UndoStore::BeforeReplace(const std::shared_ptr<const Folder>& folder,
                                            const std::string& name, const LockedFile& file) {
  if (!keep_) return {};
  const struct stat& info = file.InfoAtOpen();
  if (const auto made = madeByRun_.find(IdentityOf(info)); made != madeByRun_.end())
    return {made->second, false};
  const size_t store = StoreFor(folder, file.RealPath());
  if (store == Keeping::kNone) return {};
  const Folder& files = *stores_[store].files;
  std::string kept = KeptName(*folder, info);
  // The name led to the locked file a moment ago. Should another program have put a file in its
  // place since, that file is what the rename replaces, and so what an undo puts back.
  if (linkat(folder->Descriptor(), name.c_str(), files.Descriptor(), kept.c_str(), 0) != 0) {
    notKept_.push_back({file.RealPath(), errno});
    return {};
  }
  entries_.push_back({store, name, std::move(kept), false, {}, false});
  return {entries_.size() - 1, true};
}

void UndoStore::Replaced(const Keeping& keeping, int fd) {
  if (keeping.entry == Keeping::kNone) return;
  struct stat after {};
  if (fstat(fd, &after) != 0) {
    // What the run put in place cannot be told: the file is taken for changed at an undo.
    after.st_ino = 0;
  }
  Completed(keeping.entry, after);
}

void UndoStore::NotReplaced(const Keeping& keeping) {
  if (!keeping.linked) return;
  const Entry& entry = entries_[keeping.entry];
  unlinkat(stores_[entry.store].files->Descriptor(), entry.kept.c_str(), 0);
  entries_.pop_back();  // the one BeforeReplace added last
}

bool UndoStore::KeepBackup(const std::shared_ptr<const Folder>& folder, const LockedFile& file,
                           TempFile& backup) {
  if (!keep_) return false;
  struct stat after {};
  if (fstat(file.Descriptor(), &after) != 0) after.st_ino = 0;
  const struct stat& info = file.InfoAtOpen();
  if (const auto made = madeByRun_.find(IdentityOf(info)); made != madeByRun_.end()) {
    Completed(made->second, after);
    return false;
  }
  const size_t store = StoreFor(folder, file.RealPath());
  if (store == Keeping::kNone) return false;
  std::string kept = KeptName(*folder, info);
  if (const int error = backup.MoveTo(*stores_[store].files, kept); error != 0) {
    notKept_.push_back({file.RealPath(), error});
    return false;
  }
  entries_.push_back(
      {store, file.RealPath().substr(folder->Path().size()), std::move(kept), true, {}, false});
  Completed(entries_.size() - 1, after);
  return true;
}

void UndoStore::Completed(size_t index, const struct stat& after) {
  Entry& entry = entries_[index];
  if (entry.complete) madeByRun_.erase(IdentityOf(entry.after));
  entry.after = after;
  entry.complete = true;
  madeByRun_[IdentityOf(after)] = index;
}

// --- Taking back ---------------------------------------------------------------------------------

UndoReport UndoStore::Undo() {
  UndoReport report;
  FlushKeptContents();
  std::set<size_t> changed;
  for (const Entry& entry : entries_) {
    if (!entry.complete) continue;
    const std::string path = stores_[entry.store].folder->PathOf(entry.name);
    try {
      if (Restore(entry)) {
        report.restored.push_back(path);
        changed.insert(entry.store);
      } else {
        report.left.push_back({path, {}});
      }
    } catch (const Error& error) {
      report.left.push_back({path, error.what()});
    }
  }
  for (const size_t store : changed) {
    try {
      stores_[store].folder->Flush();
    } catch (const Error& error) {
      report.left.push_back({stores_[store].folder->Path(), error.what()});
    }
  }
  Discard();
  return report;
}

// The kept contents are on the disk before a name leads to them again: each is written out, and
// one flush of each file system covers them all, as a run flushes a group of new contents.
void UndoStore::FlushKeptContents() const {
  std::map<dev_t, const Folder*> flushed;
  for (const Entry& entry : entries_) {
    const Store& store = stores_[entry.store];
    if (!entry.complete || !store.folder->OnDisk()) continue;
    const int fd = openat(store.files->Descriptor(), entry.kept.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // then it cannot be put back either, and the file is left
    try {
      WaitUntilWrittenOut(fd, store.files->PathOf(entry.kept));
    } catch (const Error&) {
      // The flush below reports nothing either: an old content that did not reach the disk is
      // put back all the same, as the file stood before the run.
    }
    close(fd);
    flushed.try_emplace(store.folder->Device(), store.files.get());
  }
  // A folder's flush commits its file system's journal and empties the disk's cache.
  for (const auto& [device, files] : flushed) files->Flush();
}

bool UndoStore::Restore(const Entry& entry) {
  const Store& store = stores_[entry.store];
  std::optional<LockedFile> file = LockedFile::Open(store.folder->PathOf(entry.name));
  if (!file || file->RealPath() != store.folder->PathOf(entry.name) ||
      !Unchanged(file->InfoAtOpen(), entry.after))
    return false;
  // A program that has the file open would go on with the run's content after a rename: such a
  // file gets its old content written into its inode.
  if (!entry.inPlace && file->HoldOnlyOpening()) {
    if (file->ChangedSinceOpened(*store.folder, entry.name)) return false;
    if (renameat(store.files->Descriptor(), entry.kept.c_str(), store.folder->Descriptor(),
                 entry.name.c_str()) == 0)
      return true;
    if (errno != EPERM && errno != EBUSY)
      throw Error(SystemErrorMessage("cannot put back", file->RealPath(), errno));
    file->GiveUpOnlyOpening();
  }
  std::optional<TempFile> old = TempFile::Adopt(store.files, entry.kept, file->RealPath());
  if (!old) return false;
  struct stat oldInfo {};
  if (fstat(old->Descriptor(), &oldInfo) != 0)
    throw Error(SystemErrorMessage("cannot read", old->Path(), errno));
  if (file->ChangedSinceOpened(*store.folder, entry.name)) return false;
  RewriteInPlace(store.folder, *file, *old, static_cast<size_t>(oldInfo.st_size));
  return true;
}

}  // namespace textmason
