#include "platform/FileIo.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace textmason {

std::string ReadWholeFile(const std::string& path) {
  return ReadWholeFile(path, std::string().max_size());
}

std::string ReadWholeFile(const std::string& path, size_t maxSize) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw Error(SystemErrorMessage("cannot read", path, errno));
  std::string content;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    content.reserve(std::min(static_cast<size_t>(info.st_size), maxSize) + 1);
  char buffer[1 << 16];
  for (;;) {
    if (content.size() > maxSize) {
      close(fd);
      throw Error(SystemErrorMessage("cannot read", path, EFBIG));
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw Error(SystemErrorMessage("cannot read", path, error));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

void WriteAll(int fd, std::string_view bytes, off_t offset, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = offset < 0 ? write(fd, bytes.data(), bytes.size())
                                 : pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    // A write that stores nothing without an error means the disk is full.
    if (n <= 0) throw Error(SystemErrorMessage("cannot write", path, n < 0 ? errno : ENOSPC));
    bytes.remove_prefix(static_cast<size_t>(n));
    if (offset >= 0) offset += n;
  }
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace: a name that exists is looked for first.
  struct stat existing {};
  if (lstat(to.c_str(), &existing) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// Creates an empty temporary file, readable and writable by its owner only, named
// ".textmason-<tag>-XXXXXX" in `folder` (a folder path ending in "/", or "" for the working
// folder). Returns its descriptor and sets `path`. Throws Error naming `forFile`.
int CreateTempFile(const std::string& folder, const char* tag, std::string& path,
                   const std::string& forFile) {
  path = folder + ".textmason-" + tag + "-XXXXXX";
  std::vector<char> pattern(path.begin(), path.end());
  pattern.push_back('\0');
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw Error(SystemErrorMessage("cannot create a temporary file for", forFile, errno));
  path.assign(pattern.data());
  return fd;
}

}  // namespace

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::string tempPath;
  int fd = CreateTempFile(FolderOf(path), "new", tempPath, path);
  const auto failWith = [&](int error) {
    if (fd >= 0) close(fd);
    unlink(tempPath.c_str());
    throw Error(SystemErrorMessage("cannot write", path, error));
  };
  try {
    WriteAll(fd, bytes, -1, path);
  } catch (const Error&) {
    close(fd);
    unlink(tempPath.c_str());
    throw;
  }
  struct stat existing {};
  const mode_t umaskValue = umask(0);
  umask(umaskValue);
  const mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                         : (0666 & ~umaskValue);
  if (fchmod(fd, mode) != 0 || fsync(fd) != 0) failWith(errno);
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) failWith(errno);
  if (rename(tempPath.c_str(), path.c_str()) != 0) failWith(errno);
}

}  // namespace textmason
