#include "platform/InPlaceRewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/SignalPolicy.h"
#include "platform/UndoStore.h"

namespace textmason {
namespace {

// Copies `length` bytes from the start of one open file to the start of another.
void CopyContent(int from, int to, size_t length, const std::string& path) {
  std::vector<char> buffer(std::clamp<size_t>(length, 1, 1 << 20));
  for (size_t offset = 0; offset < length;) {
    const size_t piece = std::min(buffer.size(), length - offset);
    const ssize_t n = pread(from, buffer.data(), piece, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error(SystemErrorMessage("cannot read", path, n < 0 ? errno : EIO));
    WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(n)),
             static_cast<off_t>(offset), path);
    offset += static_cast<size_t>(n);
  }
}

// Reserves the space of a file that grows, so that a full disk is found before its first byte
// changes.
void ReserveSpace(int fd, size_t length, const std::string& path) {
#ifdef __linux__
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0 &&
      errno != EOPNOTSUPP) {
    throw Error(SystemErrorMessage("cannot write", path, errno));
  }
#endif
}

// Writes the first `length` bytes of `from` over the content of `fd`, cuts it there and flushes it.
void Overwrite(int fd, int from, size_t length, const std::string& path) {
  CopyContent(from, fd, length, path);
  if (ftruncate(fd, static_cast<off_t>(length)) != 0)
    throw Error(SystemErrorMessage("cannot write", path, errno));
  Flush(fd, path);
}

// After `error` left the file neither old nor new: puts its old content back from the backup and
// throws `error`; if even that fails, the backup stays and the message names it.
[[noreturn]] void PutBackAndThrow(LockedFile& file, TempFile& backup, size_t oldLength,
                                  const Error& error) {
  try {
    Overwrite(file.Descriptor(), backup.Descriptor(), oldLength, file.RealPath());
  } catch (const Error&) {
    backup.Keep();
    throw Error(std::string(error.what()) + "; its old content is kept in '" + backup.Path() + "'");
  }
  throw error;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool IsBackupName(std::string_view name) {
  return name.starts_with(".textmason-old.") || name.starts_with(".textmason-copy.");
}

bool NotBefore(const struct timespec& time, const struct timespec& since) {
  return time.tv_sec != since.tv_sec ? time.tv_sec > since.tv_sec : time.tv_nsec >= since.tv_nsec;
}

}  // namespace

FolderBackups FolderBackups::List(const Folder& folder) {
  // A folder that cannot be read (it may be writable and searchable only) is no error: each of
  // its files is looked for a backup then.
  const FolderBackups unknown({}, {}, false);
  const int fd = openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return unknown;
  struct stat info {};
  DIR* const dir = fstat(fd, &info) == 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    close(fd);
    return unknown;
  }
  std::set<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (IsBackupName(entry->d_name)) names.insert(entry->d_name);
    errno = 0;
  }
  const bool complete = errno == 0;
  closedir(dir);
  if (!complete) return unknown;
  return FolderBackups(info.st_mtim, std::move(names), true);
}

bool FolderBackups::MayHold(const Folder& folder, const struct stat& file) const {
  return !complete_ || NotBefore(file.st_ctim, listedAfter_) ||
         names_.count(BackupName(folder, file)) != 0 ||
         names_.count(PartialBackupName(folder, file)) != 0;
}

bool RestoreUnfinishedRewrite(const std::shared_ptr<const Folder>& folder, LockedFile& file) {
  const struct stat& info = file.InfoAtOpen();
  if (!RemoveIfStale(*folder, PartialBackupName(*folder, info))) return false;
  const std::string name = BackupName(*folder, info);
  int fd = -1;
  const StaleFile stale = OpenIfStale(*folder, name, fd);
  if (stale != StaleFile::kStale) return stale == StaleFile::kAbsent;
  const Descriptor backup(fd);
  struct stat backupInfo {};
  if (fstat(backup.fd(), &backupInfo) != 0)
    throw Error(SystemErrorMessage("cannot read", folder->PathOf(name), errno));
  const auto length = static_cast<size_t>(backupInfo.st_size);
  if (length > static_cast<size_t>(info.st_size))
    ReserveSpace(file.Descriptor(), length, file.RealPath());
  Overwrite(file.Descriptor(), backup.fd(), length, file.RealPath());
  if (unlinkat(folder->Descriptor(), name.c_str(), 0) != 0)
    throw Error(SystemErrorMessage("cannot remove the backup", folder->PathOf(name), errno));
  folder->Flush();
  file.Reload();
  return true;
}

void RewriteInPlace(const std::shared_ptr<const Folder>& folder, LockedFile& file,
                    TempFile& newContent, size_t length, UndoStore* undo) {
  const std::string& path = file.RealPath();
  const struct stat& info = file.InfoAtOpen();
  const auto oldLength = static_cast<size_t>(info.st_size);
  std::optional<TempFile> backup = TempFile::Create(folder, PartialBackupName(*folder, info), path);
  // Its name is taken from the file's inode, whose lock this run holds.
  if (!backup) throw Error(SystemErrorMessage("cannot make a backup of", path, EBUSY));
  CopyContent(file.Descriptor(), backup->Descriptor(), oldLength, path);
  Flush(backup->Descriptor(), path);
  // Under its final name, on the disk, the backup is what the next run restores should this one
  // end before the file is complete again.
  backup->Rename(BackupName(*folder, info));
  folder->Flush();
  newContent.Remove();
  if (length > oldLength) ReserveSpace(file.Descriptor(), length, path);

  const HandledSignalsBlocked blocked;
  try {
    Overwrite(file.Descriptor(), newContent.Descriptor(), length, path);
    if (undo == nullptr || !undo->KeepBackup(folder, file, *backup)) backup->Remove();
  } catch (const Error& error) {
    PutBackAndThrow(file, *backup, oldLength, error);
  }
  folder->Flush();
}

}  // namespace textmason
