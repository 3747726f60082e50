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

struct FileSystemKind {
  bool onDisk = true;  // when in doubt, flush
  bool localOwners = false;
};

FileSystemKind KindOf(int fd) {
#ifdef __linux__
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return {};
  const auto type = static_cast<unsigned long>(info.f_type);
  FileSystemKind kind;
  kind.onDisk = type != TMPFS_MAGIC && type != RAMFS_MAGIC;
  // File systems of this machine's own disks and memory: a new file belongs to its maker. Network
  // and user-space file systems may give it another owner (a server that maps root to nobody).
  kind.localOwners = type == TMPFS_MAGIC || type == RAMFS_MAGIC || type == EXT4_SUPER_MAGIC ||
                     type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC ||
                     type == F2FS_SUPER_MAGIC;
  return kind;
#else
  (void)fd;
  return {};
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
  const FileSystemKind kind = KindOf(fd);
  auto folder = std::shared_ptr<Folder>(new Folder(fd, path, info.st_dev, kind.onDisk));
  if (kind.localOwners) {
    // A folder with the set-group-ID bit gives its group to the files made in it.
    folder->newFileOwner_ = Owner{geteuid(), (info.st_mode & S_ISGID) ? info.st_gid : getegid()};
  }
  return folder;
}

Folder::Folder(int fd, std::string path, dev_t device, bool onDisk)
    : fd_(fd), path_(std::move(path)), device_(device), onDisk_(onDisk) {}

bool Folder::NewFilesBelongTo(uid_t user, gid_t group) const {
  return newFileOwner_ && newFileOwner_->user == user && newFileOwner_->group == group;
}

Folder::~Folder() { close(fd_); }

void Folder::Flush() const {
  if (!onDisk_) return;
  // Some file systems cannot flush a folder (EINVAL); their folders need no flush.
  if (fsync(fd_) != 0 && errno != EINVAL)
    throw Error(SystemErrorMessage("cannot flush the folder", path_, errno));
}

}  // namespace textmason
