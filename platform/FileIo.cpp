/*
 * Reads and writes files through raw descriptors, retrying interrupted calls and turning most
 * failures into Error with the system's reason; ReadFileStart returns what it got and
 * RenameWithoutReplacing returns an errno instead. Replacing a file runs in a fixed order: resolve
 * links, create a temporary file in the target's folder, write it, set its mode, flush it, and
 * only then rename it.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Error.h"
#include "platform/Folder.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

namespace textmason {

std::string ReadWholeFile(const std::string& path) {
  return ReadWholeFile(path, std::string().max_size());
}

std::string ReadWholeFile(const std::string& path, size_t maxSize) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw Error(SystemErrorMessage("cannot read", path, errno));
  std::string content;
  struct stat info {};
  // The size only helps to reserve memory. Reading goes on to the end of the file, so one that
  // grows or reports size 0 is still read whole.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(std::min(static_cast<size_t>(info.st_size), maxSize) + 1);
    // A large file (a long replace list) fills fresh memory faster a huge page at a time.
    PreferLargePages(content.data(), content.capacity());
  }
  char buffer[1 << 16];
  for (;;) {
    // Checked after each append, so a file of exactly `maxSize` bytes passes, and a bigger one is
    // given up at most one buffer past the limit.
    if (content.size() > maxSize) {
      close(fd);
      throw Error(SystemErrorMessage("cannot read", path, EFBIG));
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved because close may change errno.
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

std::string ReadFileStart(const std::string& path, size_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  std::string content;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    content.resize(size);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pread(fd, content.data() + done, size - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      // An error midway ends the loop like the end of the file does, and the bytes read so far are
      // returned.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    content.resize(done);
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
    // pwrite does not move the descriptor's position, so the offset is advanced here; after 3 of
    // 10 bytes at offset 100, the next call writes 7 at 103. With write the kernel advances it.
    if (offset >= 0) offset += n;
  }
}

void Flush(int fd, const std::string& path) {
  if (fsync(fd) != 0) throw Error(SystemErrorMessage("cannot flush", path, errno));
}

void WaitUntilWrittenOut(int fd, const std::string& path) {
#ifdef __linux__
  constexpr unsigned kWriteAndWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  // Offset 0 with length 0 covers the file from its start to its end.
  if (sync_file_range(fd, 0, 0, kWriteAndWait) == 0) return;
  // These errors mean that the call is not supported here, and lead to the full flush below;
  // others are real write failures.
  if (errno != EINVAL && errno != ESPIPE && errno != ENOSYS)
    throw Error(SystemErrorMessage("cannot write", path, errno));
#endif
  Flush(fd, path);  // no way to wait for the write-out alone
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace: a name that exists is looked for first.
  struct stat existing {};
  // lstat does not follow links, so a dangling symbolic link at `to` also counts as existing.
  if (lstat(to.c_str(), &existing) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// The file that `path` names: the path itself, or the last target of a symbolic link (which need
// not exist yet). Throws Error.
std::string FileNamedBy(const std::string& path) {
  std::string current = path;
  for (int links = 0; links < 40; ++links) {
    struct stat info {};
    // A path that cannot be examined is returned as it is, which lets a new file be created.
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    // Some links report size 0, hence the minimum of 255. The extra byte shows truncation: a
    // completely filled buffer may hold only part of the target.
    std::vector<char> target(static_cast<size_t>(std::max<off_t>(info.st_size, 255)) + 1);
    const ssize_t size = readlink(current.c_str(), target.data(), target.size());
    if (size < 0) throw Error(SystemErrorMessage("cannot write", path, errno));
    if (static_cast<size_t>(size) == target.size()) continue;  // it grew meanwhile: again
    const std::string next(target.data(), static_cast<size_t>(size));
    // A relative target counts from the link's own folder: /a/link pointing to b gives /a/b.
    current = IsAbsolutePath(next) ? next : FolderOf(current) + next;
  }
  // Limits the passes, so links that form a circle end in an error.
  throw Error(SystemErrorMessage("cannot write", path, ELOOP));
}

}  // namespace

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  // A symbolic link stays a link: the file it names is replaced.
  const std::string file = FileNamedBy(path);
  const std::string folderPath = FolderOf(file);
  struct stat folderInfo {};  // a missing folder is told of as the file's
  if (stat(folderPath.empty() ? "." : folderPath.c_str(), &folderInfo) != 0)
    throw Error(SystemErrorMessage("cannot write", path, errno));
  const std::shared_ptr<const Folder> folder = Folder::Open(folderPath);
  // `folderPath` is a prefix of `file`, so the rest is the bare name.
  const std::string name = file.substr(folderPath.size());
  std::optional<TempFile> temp = TempFile::Create(folder, NewContentName(name), path);
  if (!temp) throw Error(SystemErrorMessage("cannot write", path, EBUSY));  // another run's
  WriteAll(temp->Descriptor(), bytes, -1, path);
  struct stat existing {};
  // The umask can only be read by setting it, so it is put back at once.
  const mode_t umaskValue = umask(0);
  umask(umaskValue);
  // An existing file passes on its permission bits; a new one gets the usual default, 0644 under a
  // umask of 022.
  const mode_t mode = stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                         : (0666 & ~umaskValue);
  // Flushed before the rename, so that after a crash the name does not lead to content that never
  // reached the disk.
  if (fchmod(temp->Descriptor(), mode) != 0 || fsync(temp->Descriptor()) != 0)
    throw Error(SystemErrorMessage("cannot write", path, errno));
  if (const int refusal = temp->Replace(name); refusal != 0)
    throw Error(SystemErrorMessage("cannot write", path, refusal));
}

}  // namespace textmason
