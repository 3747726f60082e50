#include "platform/SafeRewrite.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/InPlaceRewrite.h"
#include "platform/Paths.h"
#include "platform/SignalPolicy.h"

namespace textmason {
namespace {

// From this size on, a file's new content is written while the rest of it is computed.
constexpr off_t kBackgroundWriteSize = 8 << 20;

// A group waits with at most this many files and bytes; each file holds two descriptors (the file
// and its new content), may hold its folder's, and once replaced holds one until the closer is
// through with it, while the next group fills. Larger groups save few flushes but were slower on
// a disk with online discard: the replaced files of a group are closed while the next group is
// corrected, and with one group for all files nothing is left to do meanwhile.
constexpr size_t kMaxGroupFiles = std::min<size_t>(256, kMaxTempFiles - 8);
constexpr size_t kMaxGroupBytes = 64 << 20;
constexpr size_t kDescriptorsPerFile = 4;
constexpr size_t kDescriptorsKeptFree = 128;

size_t MaxGroupFiles() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kMaxGroupFiles;
  const auto free = static_cast<size_t>(limit.rlim_cur);
  if (free <= kDescriptorsKeptFree + kDescriptorsPerFile) return 1;
  return std::min(kMaxGroupFiles, (free - kDescriptorsKeptFree) / kDescriptorsPerFile);
}

}  // namespace

void AllowGroupsTheirDescriptors() {
  constexpr rlim_t kWanted = kMaxGroupFiles * kDescriptorsPerFile + kDescriptorsKeptFree;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= kWanted)
    return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);  // when refused, the groups stay as small as they were
}

namespace {

// --- Writing out and flushing --------------------------------------------------------------------

// Starts writing a complete file out to the disk, without waiting.
void StartWriteOut(int fd) {
#ifdef __linux__
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a failure shows when it is waited for
#else
  (void)fd;
#endif
}

// Flushes a file's content to the disk. The other files of its group were written out before:
// on a file system with a journal (ext4, XFS) the journal commit it forces holds their status as
// well, and the disk empties its cache of all of them at once.
void FlushData(int fd, const std::string& path) {
  if (fdatasync(fd) != 0) throw Error(SystemErrorMessage("cannot flush", path, errno));
}

// --- Extended attributes -------------------------------------------------------------------------

std::vector<char> AttributeValue(int fd, const char* name, const std::string& path) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    std::vector<char> value(static_cast<size_t>(std::max<ssize_t>(size, 0)));
    const ssize_t got = size < 0 ? size : fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return value;
    }
    if (errno != ERANGE)  // ERANGE: it grew meanwhile
      throw Error(SystemErrorMessage("cannot read the extended attributes of", path, errno));
  }
}

void CopyExtendedAttributes(int from, int to, const std::string& path) {
  const ssize_t listSize = flistxattr(from, nullptr, 0);
  if (listSize == 0 || (listSize < 0 && errno == ENOTSUP)) return;  // none, or none possible
  if (listSize < 0)
    throw Error(SystemErrorMessage("cannot read the extended attributes of", path, errno));
  std::vector<char> names(static_cast<size_t>(listSize));
  const ssize_t got = flistxattr(from, names.data(), names.size());
  if (got < 0)
    throw Error(SystemErrorMessage("cannot read the extended attributes of", path, errno));
  for (size_t pos = 0; pos < static_cast<size_t>(got); pos += std::strlen(&names[pos]) + 1) {
    const char* name = &names[pos];
    const std::vector<char> value = AttributeValue(from, name, path);
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0 && errno != ENOTSUP) {
      throw Error(SystemErrorMessage("cannot copy the extended attributes of", path, errno));
    }
  }
}

}  // namespace

// --- FolderCache, RewriteRun --------------------------------------------------------------------

std::shared_ptr<const Folder> FolderCache::FolderAt(const std::string& path) {
  if (!lastFolder_ || lastFolder_->Path() != path) {
    lastFolder_ = Folder::Open(path);
    filesInFolder_ = 0;
    backups_.reset();
  }
  return lastFolder_;
}

bool FolderCache::MayHoldBackup(const struct stat& file) {
  // Looking for a file's two backups costs two lookups of names that are nearly never there; one
  // listing of the folder answers for all of its files, but is not worth it for a few files of a
  // large folder.
  constexpr size_t kFilesBeforeListing = 8;
  if (!backups_ && ++filesInFolder_ < kFilesBeforeListing) return true;
  if (!backups_) backups_ = FolderBackups::List(*lastFolder_);
  return backups_->MayHold(*lastFolder_, file);
}

RewriteRun::~RewriteRun() {
  for (const int fd : replaced_) close(fd);
}

void RewriteRun::Replaced(LockedFile file) {
  replaced_.push_back(file.Descriptor());  // when this throws, `file` still closes it
  file.ReleaseDescriptor();
}

void RewriteRun::CloseReplaced() { closer_.Close(std::exchange(replaced_, {})); }

void RewriteRun::FolderChanged(const std::shared_ptr<const Folder>& folder) {
  if (folder->OnDisk()) changed_.insert(folder->Path());  // a folder in memory is never flushed
}

void RewriteRun::Finish() {
  CloseReplaced();
  closer_.WaitUntilDone();
  while (!changed_.empty()) {
    const std::string path = *changed_.begin();
    changed_.erase(changed_.begin());
    Folder::Open(path)->Flush();
  }
}

// --- FileRewrite ---------------------------------------------------------------------------------

std::unique_ptr<FileRewrite> FileRewrite::Begin(LockedFile file, FolderCache& folders) {
  const std::string folderPath = FolderOf(file.RealPath());
  std::shared_ptr<const Folder> folder = folders.FolderAt(folderPath);
  if (folders.MayHoldBackup(file.InfoAtOpen()) && !RestoreUnfinishedRewrite(folder, file))
    return nullptr;
  std::string name = file.RealPath().substr(folderPath.size());
  std::optional<TempFile> temp = TempFile::Create(folder, NewContentName(name), file.RealPath());
  if (!temp) return nullptr;
  return std::unique_ptr<FileRewrite>(
      new FileRewrite(std::move(file), std::move(folder), std::move(name), std::move(*temp)));
}

FileRewrite::FileRewrite(LockedFile file, std::shared_ptr<const Folder> folder, std::string name,
                         TempFile temp)
    : file_(std::move(file)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      temp_(std::move(temp)) {
  if (file_.InfoAtOpen().st_size < kBackgroundWriteSize) return;
  try {
    background_ = std::make_unique<BackgroundWriter>(temp_.Descriptor(), file_.RealPath());
  } catch (const std::system_error&) {
    // No thread to be had: the content is written as it comes.
  }
}

// The background writer goes first: it writes to the temporary file.
FileRewrite::~FileRewrite() { background_.reset(); }

void FileRewrite::Write(std::string_view bytes) {
  if (background_) {
    background_->Write(bytes);
  } else {
    WriteAll(temp_.Descriptor(), bytes, -1, file_.RealPath());
  }
  length_ += bytes.size();
}

void FileRewrite::Appended(size_t count) {
  background_->Appended();
  length_ += count;
}

void FileRewrite::Complete() {
  if (background_) {
    background_->Finish();
    background_.reset();
  }
  // Every name of a hard-linked file must see the new content: its inode is rewritten.
  keepInode_ = file_.InfoAtOpen().st_nlink > 1;
  if (!keepInode_) CarryAttributesOver();
  if (folder_->OnDisk()) StartWriteOut(temp_.Descriptor());
}

void FileRewrite::CarryAttributesOver() {
  const struct stat& info = file_.InfoAtOpen();
  const int fd = temp_.Descriptor();
  if (!folder_->NewFilesBelongTo(info.st_uid, info.st_gid) &&
      fchown(fd, info.st_uid, info.st_gid) != 0) {
    if (errno != EPERM)
      throw Error(SystemErrorMessage("cannot set the owner of", file_.RealPath(), errno));
    // Only a privileged user may give a file away: the file keeps its inode, and so its owner.
    keepInode_ = true;
    return;
  }
  if (fchmod(fd, info.st_mode & 07777) != 0)
    throw Error(SystemErrorMessage("cannot set the permissions of", file_.RealPath(), errno));
  CopyExtendedAttributes(file_.Descriptor(), fd, file_.RealPath());
}

void FileRewrite::Discard() {
  background_.reset();
  temp_.Remove();
}

void FileRewrite::WaitForWriteOut() {
  if (folder_->OnDisk()) WaitUntilWrittenOut(temp_.Descriptor(), file_.RealPath());
}

void FileRewrite::FlushToDisk() {
  if (folder_->OnDisk()) FlushData(temp_.Descriptor(), file_.RealPath());
}

bool FileRewrite::Commit(RewriteRun& run) {
  if (file_.ChangedSinceOpened(*folder_, name_)) {
    Discard();
    return false;
  }
  // A program that opened the file before and waits for its lock would write into the old file
  // once the rename took its name: such a file keeps its inode.
  if (!keepInode_ && !file_.HoldOnlyOpening()) keepInode_ = true;
  UndoStore* const undo = run.Undo();
  if (undo) undo->RemoveStale(*folder_);  // once a folder, on the thread that puts files in place
  if (!keepInode_) {
    const UndoStore::Keeping keeping = undo ? undo->BeforeReplace(folder_, name_, file_)
                                            : UndoStore::Keeping{};
    const int refusal = temp_.Replace(name_);
    if (refusal == 0) {
      if (undo) undo->Replaced(keeping, temp_.Descriptor());
      run.FolderChanged(folder_);
      // Closing a replaced file may wait for a disk, but not for memory: there it is closed
      // with the rewrite.
      if (folder_->OnDisk()) run.Replaced(std::move(file_));
      return true;
    }
    if (undo) undo->NotReplaced(keeping);
    // A file in a sticky folder that is not ours, or a file mounted over: it can be written, not
    // replaced.
    if (refusal != EPERM && refusal != EBUSY && refusal != EXDEV)
      throw Error(SystemErrorMessage("cannot replace", file_.RealPath(), refusal));
    file_.GiveUpOnlyOpening();  // the rewrite in place opens the file again
  }
  RewriteInPlace(folder_, file_, temp_, length_, undo);
  return true;
}

// --- RewriteGroup --------------------------------------------------------------------------------

RewriteGroup::RewriteGroup(RewriteRun& run, Committed committed)
    : run_(run), committed_(std::move(committed)), maxFiles_(MaxGroupFiles()) {}

RewriteGroup::~RewriteGroup() = default;

bool RewriteGroup::Holds(const FileIdentity& file) const {
  return std::any_of(members_.begin(), members_.end(), [&](const Member& member) {
    return member.rewrite->File().Identity() == file;
  });
}

void RewriteGroup::Add(std::unique_ptr<FileRewrite> rewrite, size_t tag) {
  // Files in memory have no flush to share: waiting would only keep their old and new contents
  // in memory together, so they are put in place at once. A group that waits holds a file on a
  // disk.
  const bool atOnce = members_.empty() && !rewrite->OnDisk();
  bytes_ += rewrite->Length();
  members_.push_back({std::move(rewrite), tag});
  if (atOnce || members_.size() >= maxFiles_ || bytes_ >= kMaxGroupBytes) Commit();
}

void RewriteGroup::Commit() {
  // Taken out first: whatever happens, the group is empty afterwards, and the rewrites that are
  // not committed are given up when `members` goes.
  std::vector<Member> members = std::move(members_);
  members_.clear();
  bytes_ = 0;
  if (members.empty()) return;
  Flush(members);
  try {
    for (Member& member : members) {
      const bool committed = member.rewrite->Commit(run_);
      member.rewrite.reset();
      committed_(member.tag, committed);
    }
  } catch (...) {
    run_.CloseReplaced();
    throw;
  }
  run_.CloseReplaced();
}

// Every new content of the group is on the disk before the first of them is put in place: all are
// written out, then the last one of each file system is flushed, which covers the ones before it.
void RewriteGroup::Flush(const std::vector<Member>& members) {
  for (const Member& member : members) member.rewrite->WaitForWriteOut();
  std::set<dev_t> flushed;
  for (auto member = members.rbegin(); member != members.rend(); ++member) {
    if (flushed.insert(member->rewrite->Device()).second) member->rewrite->FlushToDisk();
  }
}

}  // namespace textmason
