#include "platform/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace textmason {
namespace {

[[noreturn]] void ThrowCannotOpen(const std::string& path, int error) {
  throw Error(SystemErrorMessage("cannot open", path, error));
}

// The path to rewrite: the path itself, or the target of a symbolic link, which is rewritten
// while the link stays a link. Fills `info` with the file's status.
std::optional<std::string> PathToRewrite(const std::string& path, struct stat& info) {
  if (lstat(path.c_str(), &info) != 0) {
    if (IsReasonToSkip(errno)) return std::nullopt;
    ThrowCannotOpen(path, errno);
  }
  if (!S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved || stat(resolved.get(), &info) != 0) {
    if (IsReasonToSkip(errno)) return std::nullopt;
    ThrowCannotOpen(path, errno);
  }
  return std::string(resolved.get());
}

bool IsWritableRegularFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

#ifdef __linux__
// The file systems of /proc and /sys: their files look like regular files, but they are the
// kernel's settings and reports, not files of a disk.
bool IsPseudoFileSystem(decltype(statfs::f_type) type) {
  switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case BINFMTFS_MAGIC:
    case BPF_FS_MAGIC:
    case 0x62656570:  // configfs
      return true;
    default:
      return false;
  }
}
#endif

bool IsPseudoFile(const std::string& path, dev_t device) {
#ifdef __linux__
  // Files of one device come one after another; their file system is asked once.
  thread_local dev_t lastDevice = 0;
  thread_local bool lastAnswer = false;
  if (device == lastDevice && device != 0) return lastAnswer;
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) {
    if (IsReasonToSkip(errno)) return true;  // gone meanwhile: not to be opened either
    ThrowCannotOpen(path, errno);
  }
  lastDevice = device;
  lastAnswer = IsPseudoFileSystem(info.f_type);
  return lastAnswer;
#else
  (void)path;
  (void)device;
  return false;
#endif
}

// A rewrite makes a new file beside the old one (its new content, or a backup of a file rewritten
// in place); a folder that takes no new files leaves it no safe way to work.
bool FolderTakesNewFiles(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return true;
  if (IsReasonToSkip(errno)) return false;
  ThrowCannotOpen(path, errno);
}

// Takes both kinds of lock that other programs use, without waiting. False when another program
// (or another descriptor of this one) holds a lock.
bool LockExclusively(int fd, const std::string& path) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (IsReasonToSkip(errno)) return false;
    throw Error(SystemErrorMessage("cannot lock", path, errno));
  }
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (IsReasonToSkip(errno)) return false;
    // A file system without these locks has the flock above.
    if (errno != EINVAL) throw Error(SystemErrorMessage("cannot lock", path, errno));
  }
#endif
  return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool IsReasonToSkip(int error) {
  switch (error) {
    case ENOENT:        // missing
    case ENOTDIR:       // a folder of its path is a file
    case ELOOP:         // links that go round
    case ENAMETOOLONG:  // a path the system cannot take
    case EACCES:        // access denied, or locked by another program (fcntl)
    case EPERM:
    case EROFS:         // a read-only file system
    case ETXTBSY:       // a running program
    case EBUSY:
    case EISDIR:        // a folder
    case ENXIO:         // a device or socket
    case ENODEV:
    case EWOULDBLOCK:   // locked by another program (flock or fcntl)
      return true;
    default:
      return false;
  }
}

std::optional<LockedFile> LockedFile::Open(const std::string& path,
                                           std::optional<FileIdentity>* lockedFile) {
  // Look before opening: opening a device or a FIFO can itself have effects.
  struct stat info {};
  const auto realPath = PathToRewrite(path, info);
  if (!realPath || !IsWritableRegularFile(info) || IsPseudoFile(*realPath, info.st_dev) ||
      !FolderTakesNewFiles(*realPath))
    return std::nullopt;

  // O_NONBLOCK guards against a FIFO put in the file's place meanwhile; regular files ignore it.
  int fd;
  do {
    fd = open(realPath->c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (IsReasonToSkip(errno)) return std::nullopt;
    ThrowCannotOpen(*realPath, errno);
  }
  LockedFile file(fd, *realPath, info);
  if (fstat(fd, &file.info_) != 0) ThrowCannotOpen(*realPath, errno);
  // Another file put in its place meanwhile is no longer the one that was looked at.
  if (!IsWritableRegularFile(file.info_) || file.info_.st_dev != info.st_dev) return std::nullopt;
  if (!LockExclusively(fd, *realPath)) {
    if (lockedFile != nullptr) *lockedFile = file.Identity();
    return std::nullopt;
  }
  return file;
}

LockedFile::LockedFile(int fd, std::string realPath, const struct stat& info)
    : fd_(fd), realPath_(std::move(realPath)), info_(info) {}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(other.fd_),
      realPath_(std::move(other.realPath_)),
      info_(other.info_),
      bytesRead_(other.bytesRead_) {
  other.fd_ = -1;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) close(fd_);
}

size_t LockedFile::Read(char* buffer, size_t size) {
  // The file is read up to the size it had when opened: one that grows meanwhile is caught by
  // ChangedSinceOpened(), and the last read that would only say "end of file" is saved.
  const auto fileSize = static_cast<uint64_t>(info_.st_size);
  if (bytesRead_ >= fileSize) return 0;
  size = static_cast<size_t>(std::min<uint64_t>(size, fileSize - bytesRead_));
  for (;;) {
    const ssize_t n = read(fd_, buffer, size);
    if (n >= 0) {
      bytesRead_ += static_cast<uint64_t>(n);
      if (n == 0) bytesRead_ = fileSize;
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) throw Error(SystemErrorMessage("cannot read", realPath_, errno));
  }
}

void LockedFile::ReadAll(std::string& text) {
  text.resize(static_cast<size_t>(info_.st_size));
  size_t length = 0;
  for (size_t n;
       length < text.size() && (n = Read(text.data() + length, text.size() - length)) > 0;)
    length += n;
  text.resize(length);
}

void LockedFile::Reload() {
  if (fstat(fd_, &info_) != 0 || lseek(fd_, 0, SEEK_SET) != 0)
    throw Error(SystemErrorMessage("cannot read", realPath_, errno));
  bytesRead_ = 0;
}

bool LockedFile::ChangedSinceOpened(const Folder& folder, const std::string& name) const {
  struct stat now {};
  if (fstatat(folder.Descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    throw Error(SystemErrorMessage("cannot read the status of", realPath_, errno));
  }
  return now.st_dev != info_.st_dev || now.st_ino != info_.st_ino || now.st_size != info_.st_size ||
         !SameTime(now.st_mtim, info_.st_mtim) || !SameTime(now.st_ctim, info_.st_ctim);
}

bool LockedFile::HoldOnlyOpening() {
#ifdef F_SETLEASE
  return fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
#else
  return false;
#endif
}

void LockedFile::GiveUpOnlyOpening() {
#ifdef F_SETLEASE
  // An open by another program meanwhile broke the lease and waits for it to be given up (the
  // signal that tells of it is ignored).
  fcntl(fd_, F_SETLEASE, F_UNLCK);
#endif
}

int LockedFile::ReleaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace textmason
