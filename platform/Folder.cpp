#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>

#include "platform/Error.h"

namespace textmason {
namespace {

bool IsOnDisk(int fd) {
#ifdef __linux__
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return true;  // when in doubt, flush
  const auto type = static_cast<unsigned long>(info.f_type);
  return type != TMPFS_MAGIC && type != RAMFS_MAGIC;
#else
  (void)fd;
  return true;
#endif
}

}  // namespace

std::shared_ptr<const Folder> Folder::Open(const std::string& path) {
  const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Error(SystemErrorMessage("cannot open the folder", path, errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    throw Error(SystemErrorMessage("cannot open the folder", path, error));
  }
  return std::shared_ptr<const Folder>(new Folder(fd, path, info.st_dev, IsOnDisk(fd)));
}

Folder::Folder(int fd, std::string path, dev_t device, bool onDisk)
    : fd_(fd), path_(std::move(path)), device_(device), onDisk_(onDisk) {}

Folder::~Folder() { close(fd_); }

void Folder::Flush() const {
  if (!onDisk_) return;
  // Some file systems cannot flush a folder (EINVAL); their folders need no flush.
  if (fsync(fd_) != 0 && errno != EINVAL)
    throw Error(SystemErrorMessage("cannot flush the folder", path_, errno));
}

}  // namespace textmason
