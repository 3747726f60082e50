#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Error.h"

namespace textmason {

std::shared_ptr<const Folder> Folder::Open(const std::string& path) {
  const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Error(SystemErrorMessage("cannot open the folder", path, errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    throw Error(SystemErrorMessage("cannot open the folder", path, error));
  }
  return std::shared_ptr<const Folder>(new Folder(fd, path, info.st_dev));
}

Folder::Folder(int fd, std::string path, dev_t device)
    : fd_(fd), path_(std::move(path)), device_(device) {}

Folder::~Folder() { close(fd_); }

void Folder::Flush() const {
  // Some file systems cannot flush a folder (EINVAL); their folders need no flush.
  if (fsync(fd_) != 0 && errno != EINVAL)
    throw Error(SystemErrorMessage("cannot flush the folder", path_, errno));
}

}  // namespace textmason
