/*
 * Pairs each temporary file on disk with an open, locked descriptor and an entry in the signal
 * handlers' table, and keeps the three in step. Create and Adopt hand out an object holding all of
 * them; Rename trades the entry for a new one, while Replace, MoveTo, Remove and Keep end it. An
 * object that still has its entry when destroyed deletes its file. The stale-file functions probe
 * a leftover name by trying its lock, which is how Create clears the way for a second attempt.
 */
#include "platform/TempFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/Error.h"
#include "platform/SignalPolicy.h"

namespace textmason {
namespace {

constexpr std::string_view kNewContentPrefix = ".textmason-new.";

// --- Names ---------------------------------------------------------------------------------------

uint64_t Fnv1a(std::string_view text) {
  // The cast keeps bytes above 127 from being sign-extended into the upper bits where char is
  // signed. The hash must come out the same in every run, or a later one would not find the stale
  // file of a long name.
  uint64_t hash = 14695981039346656037u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

std::string Hex(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  // Fills from the last digit backwards, so small values keep their leading zeros: 47 ends in
  // "002f". NewContentName counts on the fixed width of 16.
  for (int i = 15; i >= 0; --i, value >>= 4) hex[i] = kDigits[value & 15];
  return hex;
}

// A file on the folder's own device is told apart by its inode; a file mounted there from another
// device needs the device too, or a file of the folder with the same inode number would match.
std::string BackupId(const Folder& folder, const struct stat& file) {
  const std::string inode = std::to_string(file.st_ino);
  if (file.st_dev == folder.Device()) return inode;
  return std::to_string(file.st_dev) + "-" + inode;
}

}  // namespace

std::string NewContentName(std::string_view fileName) {
  std::string name(kNewContentPrefix);
  if (name.size() + fileName.size() <= NAME_MAX) return name.append(fileName);
  // The 17 bytes are the "~" and 16 hash digits. With a NAME_MAX of 255 and the 15-byte prefix,
  // names up to 240 bytes stay whole; longer ones keep 223 bytes, and 15 + 223 + 17 is 255 again.
  const size_t kept = NAME_MAX - name.size() - 17;
  return name.append(fileName.substr(0, kept)) + "~" + Hex(Fnv1a(fileName));
}

std::string PartialBackupName(const Folder& folder, const struct stat& file) {
  return ".textmason-copy." + BackupId(folder, file);
}

std::string BackupName(const Folder& folder, const struct stat& file) {
  return ".textmason-old." + BackupId(folder, file);
}

// --- Temporary files -----------------------------------------------------------------------------

std::optional<TempFile> TempFile::Create(std::shared_ptr<const Folder> folder, std::string name,
                                         const std::string& forFile) {
  // The first pass may meet a leftover and remove it, the second then creates the file. A name
  // that is taken again by then ends in the EEXIST error below.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      // Made, locked and listed at once, so that a handled signal finds every one.
      HandledSignalsBlocked blocked;
      const int fd = openat(folder->Descriptor(), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
          // Saved first, because unlinkat and close may overwrite errno.
          const int error = errno;
          // Held: another run took it for a stale one in the instant before, it is that run's.
          if (error != EWOULDBLOCK) unlinkat(folder->Descriptor(), name.c_str(), 0);
          close(fd);
          if (error == EWOULDBLOCK) return std::nullopt;
          throw Error(SystemErrorMessage("cannot lock a temporary file for", forFile, error));
        }
        try {
          const size_t entry = ListTempFile(folder->Descriptor(), name);
          // Moves folder and name only after the listing has succeeded, since the handler below
          // still needs both.
          return TempFile(std::move(folder), std::move(name), forFile, fd, entry);
        } catch (const Error&) {
          unlinkat(folder->Descriptor(), name.c_str(), 0);
          close(fd);
          throw;
        }
      }
      if (errno != EEXIST)
        throw Error(SystemErrorMessage("cannot create a temporary file for", forFile, errno));
    }
    if (!RemoveIfStale(*folder, name)) return std::nullopt;
  }
  throw Error(SystemErrorMessage("cannot create a temporary file for", forFile, EEXIST));
}

std::optional<TempFile> TempFile::Adopt(std::shared_ptr<const Folder> folder, std::string name,
                                        const std::string& forFile) {
  HandledSignalsBlocked blocked;
  // O_NONBLOCK keeps the open from hanging on a FIFO of that name, and O_NOFOLLOW refuses a
  // symbolic link.
  const int fd =
      openat(folder->Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Error(SystemErrorMessage("cannot open", folder->PathOf(name), errno));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    throw Error(SystemErrorMessage("cannot lock", folder->PathOf(name), error));
  }
  try {
    const size_t entry = ListTempFile(folder->Descriptor(), name);
    return TempFile(std::move(folder), std::move(name), forFile, fd, entry);
  } catch (const Error&) {
    // Only closed, not unlinked as in Create: the file was there before this call. Once adopted,
    // though, it is deleted with the object like a created one.
    close(fd);
    throw;
  }
}

TempFile::TempFile(std::shared_ptr<const Folder> folder, std::string name, std::string forFile,
                   int fd, size_t entry)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      forFile_(std::move(forFile)),
      fd_(fd),
      entry_(entry) {}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      forFile_(std::move(other.forFile_)),
      fd_(other.fd_),
      entry_(other.entry_) {
  // Leaves the source with no descriptor and no entry, so its destructor neither closes the
  // descriptor nor deletes the file that now belongs to the new object.
  other.fd_ = -1;
  other.entry_ = kMaxTempFiles;
}

TempFile::~TempFile() {
  if (Listed()) {
    HandledSignalsBlocked blocked;
    unlinkat(folder_->Descriptor(), name_.c_str(), 0);
    UnlistTempFile(entry_);
  }
  // Outside the check above, as the descriptor outlives Replace, MoveTo, Remove and Keep. Closing
  // comes last so that the lock lasts until the name is gone.
  if (fd_ >= 0) close(fd_);
}

// Entries run from 0 to 319; 320 marks a file that is no longer temporary.
bool TempFile::Listed() const { return entry_ < kMaxTempFiles; }

Error TempFile::Failure(const char* what, int error) const {
  return Error(std::string(what) + " '" + Path() + "' of '" + forFile_ +
               "': " + std::strerror(error));
}

void TempFile::Rename(const std::string& name) {
  // Between the rename and the new listing the table does not know the file's present name, so a
  // signal must wait. As renameat does, this replaces an existing file called `name`.
  HandledSignalsBlocked blocked;
  if (renameat(folder_->Descriptor(), name_.c_str(), folder_->Descriptor(), name.c_str()) != 0)
    throw Failure("cannot rename the temporary file", errno);
  UnlistTempFile(entry_);
  name_ = name;
  entry_ = ListTempFile(folder_->Descriptor(), name_);
}

int TempFile::Replace(const std::string& target) {
  HandledSignalsBlocked blocked;
  if (renameat(folder_->Descriptor(), name_.c_str(), folder_->Descriptor(), target.c_str()) != 0)
    return errno;
  UnlistTempFile(entry_);
  // Without this the destructor would unlink name_, which from here on is the target with its new
  // content. After a refusal the entry stays, and the file is still deleted with the object.
  entry_ = kMaxTempFiles;
  name_ = target;
  return 0;
}

// A folder on another file system is refused with EXDEV. name_ and folder_ are not updated, so
// Path() still gives the old place after a move.
int TempFile::MoveTo(const Folder& to, const std::string& name) {
  HandledSignalsBlocked blocked;
  if (renameat(folder_->Descriptor(), name_.c_str(), to.Descriptor(), name.c_str()) != 0)
    return errno;
  UnlistTempFile(entry_);
  entry_ = kMaxTempFiles;
  return 0;
}

void TempFile::Remove() {
  HandledSignalsBlocked blocked;
  // A file already gone counts as removed. After any other error it stays listed, and the
  // destructor tries once more.
  if (unlinkat(folder_->Descriptor(), name_.c_str(), 0) != 0 && errno != ENOENT)
    throw Failure("cannot remove the temporary file", errno);
  UnlistTempFile(entry_);
  entry_ = kMaxTempFiles;
}

void TempFile::Keep() {
  if (!Listed()) return;
  UnlistTempFile(entry_);
  entry_ = kMaxTempFiles;
}

// --- Stale temporary files -----------------------------------------------------------------------

StaleFile OpenIfStale(const Folder& folder, const std::string& name, int& fd) {
  fd = openat(folder.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return StaleFile::kAbsent;
    if (errno == EACCES) return StaleFile::kInUse;  // another user's
    throw Error(SystemErrorMessage("cannot open the temporary file", folder.PathOf(name), errno));
  }
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && flock(fd, LOCK_EX | LOCK_NB) == 0) return StaleFile::kStale;
  // flock's errno means something only for a regular file; anything else is reported as EEXIST. It
  // is read before close can change it.
  const int error = regular ? errno : EEXIST;
  close(fd);
  fd = -1;
  if (error == EWOULDBLOCK) return StaleFile::kInUse;
  // Something else sits where a temporary file must go.
  throw Error(SystemErrorMessage("cannot use the temporary file", folder.PathOf(name), error));
}

bool RemoveIfStale(const Folder& folder, const std::string& name) {
  int fd = -1;
  const StaleFile stale = OpenIfStale(folder, name, fd);
  // True means the name is free, whether absent or just removed, and Create then tries again.
  if (stale != StaleFile::kStale) return stale == StaleFile::kAbsent;
  // Unlinked before the close, while the lock still keeps other runs from adopting the file.
  const int removed = unlinkat(folder.Descriptor(), name.c_str(), 0);
  const int error = errno;
  close(fd);
  if (removed != 0 && error != ENOENT) {
    throw Error(
        SystemErrorMessage("cannot remove the stale temporary file", folder.PathOf(name), error));
  }
  return true;
}

}  // namespace textmason
