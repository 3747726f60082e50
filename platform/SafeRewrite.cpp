#include "platform/SafeRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

namespace textmason {
namespace {

// The temporary file being written, for the signal handler; empty when there is none.
char gTempPath[PATH_MAX + 1];
std::atomic<bool> gTempPathSet{false};

void RememberTempPath(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  gTempPathSet = false;
  std::memcpy(gTempPath, path.c_str(), path.size() + 1);
  gTempPathSet = true;
}

void ForgetTempPath() { gTempPathSet = false; }

extern "C" void RemoveTempAndDie(int signal) {
  if (gTempPathSet) unlink(gTempPath);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Copies `length` bytes from the start of one open file to the start of another.
void CopyContent(int from, int to, size_t length, const std::string& path) {
  std::vector<char> buffer(1 << 20);
  for (off_t offset = 0; static_cast<size_t>(offset) < length;) {
    const size_t piece = std::min(buffer.size(), length - static_cast<size_t>(offset));
    const ssize_t n = pread(from, buffer.data(), piece, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error(SystemErrorMessage("cannot read", path, n < 0 ? errno : EIO));
    WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(n)), offset, path);
    offset += n;
  }
}

void Flush(int fd, const std::string& path) {
  if (fsync(fd) != 0) throw Error(SystemErrorMessage("cannot flush", path, errno));
}

}  // namespace

void FolderSync::FlushAll() {
  for (const std::string& folder : folders_) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw Error(SystemErrorMessage("cannot open folder", folder, errno));
    const int result = fsync(fd);
    const int error = errno;
    close(fd);
    if (result != 0 && error != EINVAL) throw Error(SystemErrorMessage("cannot flush", folder, error));
  }
  folders_.clear();
}

// From this size on, a file's new content is written while the rest of it is computed.
constexpr off_t kBackgroundWriteSize = 8 << 20;

FileRewrite::FileRewrite(LockedFile& file) : file_(file) {
  tempFd_ = CreateTempFile(FolderOf(file.RealPath()), "new", tempPath_, file.RealPath());
  RememberTempPath(tempPath_);
  if (file.InfoAtOpen().st_size < kBackgroundWriteSize) return;
  try {
    background_ = std::make_unique<BackgroundWriter>(tempFd_, file.RealPath());
  } catch (const std::system_error&) {
    // No thread to be had: the content is written as it comes.
  }
}

FileRewrite::~FileRewrite() {
  background_.reset();
  if (tempFd_ >= 0) close(tempFd_);
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  ForgetTempPath();
}

void FileRewrite::Write(std::string_view bytes) {
  if (background_) {
    background_->Write(bytes);
  } else {
    WriteAll(tempFd_, bytes, -1, file_.RealPath());
  }
  length_ += bytes.size();
}

bool FileRewrite::Commit(FolderSync& folders) {
  if (background_) background_->Finish();
  Flush(tempFd_, file_.RealPath());
  if (file_.ChangedSinceOpened()) return false;
  if (file_.InfoAtOpen().st_nlink > 1) {
    CommitInPlace();
  } else {
    CommitByRename(folders);
  }
  return true;
}

void FileRewrite::CopyAttributes() {
  const struct stat& info = file_.InfoAtOpen();
  // Owner and group can only be given away by a privileged user; others keep their own.
  if (fchown(tempFd_, info.st_uid, info.st_gid) != 0 && errno != EPERM) {
    throw Error(SystemErrorMessage("cannot set the owner of", file_.RealPath(), errno));
  }
  if (fchmod(tempFd_, info.st_mode & 07777) != 0)
    throw Error(SystemErrorMessage("cannot set the permissions of", file_.RealPath(), errno));

  const int fd = file_.Descriptor();
  const ssize_t listSize = flistxattr(fd, nullptr, 0);
  if (listSize <= 0) return;  // none, or not supported here
  std::vector<char> names(static_cast<size_t>(listSize));
  const ssize_t got = flistxattr(fd, names.data(), names.size());
  for (ssize_t pos = 0; pos < got; pos += static_cast<ssize_t>(std::strlen(&names[pos])) + 1) {
    const char* name = &names[pos];
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) continue;
    std::vector<char> value(static_cast<size_t>(size));
    const ssize_t valueSize = fgetxattr(fd, name, value.data(), value.size());
    if (valueSize < 0) continue;
    if (fsetxattr(tempFd_, name, value.data(), static_cast<size_t>(valueSize), 0) != 0 &&
        errno != ENOTSUP) {
      throw Error(SystemErrorMessage("cannot copy the extended attributes of", file_.RealPath(),
                                     errno));
    }
  }
}

void FileRewrite::CommitByRename(FolderSync& folders) {
  CopyAttributes();
  if (rename(tempPath_.c_str(), file_.RealPath().c_str()) != 0)
    throw Error(SystemErrorMessage("cannot replace", file_.RealPath(), errno));
  tempPath_.clear();
  ForgetTempPath();
  folders.Add(FolderOf(file_.RealPath()));
}

// Every name of a hard-linked file must keep seeing it, so its inode is rewritten. A flushed backup
// copy of the old content stays beside it until the new content is on disk.
void FileRewrite::CommitInPlace() {
  const std::string& path = file_.RealPath();
  const int fd = file_.Descriptor();
  const auto oldLength = static_cast<size_t>(file_.InfoAtOpen().st_size);

  std::string backupPath;
  const int backupFd = CreateTempFile(FolderOf(path), "old", backupPath, path);
  struct BackupGuard {
    int fd;
    std::string path;
    bool keep = false;
    ~BackupGuard() {
      close(fd);
      if (!keep) unlink(path.c_str());
    }
  } backup{backupFd, backupPath};
  CopyContent(fd, backupFd, oldLength, path);
  Flush(backupFd, path);

#ifdef __linux__
  // Reserve the space first, so that a full disk is found before the first byte changes.
  if (length_ > oldLength && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length_)) != 0 &&
      errno != EOPNOTSUPP) {
    throw Error(SystemErrorMessage("cannot write", path, errno));
  }
#endif
  try {
    CopyContent(tempFd_, fd, length_, path);
    if (ftruncate(fd, static_cast<off_t>(length_)) != 0)
      throw Error(SystemErrorMessage("cannot write", path, errno));
    Flush(fd, path);
  } catch (const Error& error) {
    // Put the old content back; if even that fails, the backup stays and the message names it.
    try {
      CopyContent(backupFd, fd, oldLength, path);
      if (ftruncate(fd, static_cast<off_t>(oldLength)) != 0) throw Error("truncate");
      Flush(fd, path);
    } catch (const Error&) {
      backup.keep = true;
      throw Error(std::string(error.what()) + "; its old content is kept in '" + backupPath + "'");
    }
    throw;
  }
}

void InstallRewriteSignalHandlers() {
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemoveTempAndDie);
}

}  // namespace textmason
