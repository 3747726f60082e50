#include "platform/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace textmason {
namespace {

// The path to rewrite: the path itself, or the target of a symbolic link, which is rewritten
// while the link stays a link. Fills `info` with the file's status.
std::optional<std::string> PathToRewrite(const std::string& path, struct stat& info) {
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (!S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved || stat(resolved.get(), &info) != 0) return std::nullopt;
  return std::string(resolved.get());
}

bool IsWritableRegularFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// A rewrite makes a new file beside the old one (its new content, or a backup of a hard-linked
// file); a folder that takes no new files leaves it no safe way to work.
bool FolderTakesNewFiles(const std::string& path) {
  const std::string folder = FolderOf(path);
  return faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Takes both kinds of lock that other programs use, without waiting.
bool LockExclusively(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno != EINVAL) return false;
#endif
  return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::optional<LockedFile> LockedFile::Open(const std::string& path) {
  // Look before opening: opening a device or a FIFO can itself have effects.
  struct stat info {};
  const auto realPath = PathToRewrite(path, info);
  if (!realPath || !IsWritableRegularFile(info) || !FolderTakesNewFiles(*realPath))
    return std::nullopt;

  // O_NONBLOCK guards against a FIFO put in the file's place meanwhile; regular files ignore it.
  const int fd = open(realPath->c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  LockedFile file(fd, *realPath, info);
  if (fstat(fd, &file.info_) != 0 || !IsWritableRegularFile(file.info_) || !LockExclusively(fd))
    return std::nullopt;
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
  for (size_t n; length < text.size() && (n = Read(text.data() + length, text.size() - length)) > 0;)
    length += n;
  text.resize(length);
}

bool LockedFile::ChangedSinceOpened() const {
  struct stat now {};
  if (stat(realPath_.c_str(), &now) != 0) return true;
  return now.st_dev != info_.st_dev || now.st_ino != info_.st_ino ||
         now.st_size != info_.st_size || !SameTime(now.st_mtim, info_.st_mtim);
}

}  // namespace textmason
