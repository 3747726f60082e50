#pragma once
// Exclusive access to a file that is about to be rewritten.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Folder.h"

namespace textmason {

// What tells one file from another while both exist.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Whether a failure to look at, open or lock a file with the error `error` means that the file is
// not to be had (missing, not a file, no access, read-only, in use, locked by another program):
// a run skips it without a word. Any other failure (an I/O error, no memory, too many open files,
// no lock to be had) is an error of the run. The one place that tells the two apart.
bool IsReasonToSkip(int error);

class LockedFile {
 public:
  // Opens an existing regular file for reading and writing and locks it (flock and an OFD write
  // lock), so that programs which respect locks keep away until it is closed. Symbolic links are
  // followed. Returns nothing when the file is missing, is not a regular file of a disk (a device,
  // a file of /proc or /sys), is read-only (no write bit, even for root), cannot be opened for
  // writing, lies in a folder where no new file can be made beside it, or is locked by another
  // program (or by another descriptor of this one); in the last case `lockedFile`, when given,
  // receives the identity of the locked file. Throws Error when the file cannot be looked at,
  // opened or locked for another reason (an I/O error, too many open files).
  static std::optional<LockedFile> Open(const std::string& path,
                                        std::optional<FileIdentity>* lockedFile = nullptr);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&&) = delete;
  LockedFile(const LockedFile&) = delete;
  ~LockedFile();

  int Descriptor() const { return fd_; }
  // The file's real path: the target of a symbolic link, not the link.
  const std::string& RealPath() const { return realPath_; }
  const struct stat& InfoAtOpen() const { return info_; }
  FileIdentity Identity() const { return {info_.st_dev, info_.st_ino}; }

  // Reads the next bytes into `buffer`; 0 at the end of the file as it was when opened. Throws
  // Error on a read error.
  size_t Read(char* buffer, size_t size);
  // Reads the file into `text` (replacing its content, keeping its capacity).
  void ReadAll(std::string& text);
  // After this program changed the file's content: takes its status again and reads it from the
  // start. Throws Error.
  void Reload();

  // True when the name `name` of `folder` no longer is the file as it was opened: replaced, or
  // changed by another program that ignored the locks (its size, modification time or change
  // time differ; the change time cannot be set back). Throws Error when its status cannot be
  // read.
  bool ChangedSinceOpened(const Folder& folder, const std::string& name) const;

  // True when no other descriptor, of this program or another, has the file open, and none can
  // open it until this one is closed or GiveUpOnlyOpening() is called: a program that opened it
  // before it is replaced by a rename would go on with the old file. Told by a write lease, which
  // the system grants only when no other descriptor has the file open, and which then makes
  // anyone who opens the file wait. Once the file is replaced by a rename its name leads to the
  // new file, so the lease stops no one and is given up by the close. False where the system
  // grants no lease (a file of another user, a file system without leases).
  bool HoldOnlyOpening();
  // Gives up the lease of HoldOnlyOpening(), before this program opens the file again.
  void GiveUpOnlyOpening();

  // Gives up the descriptor (and with it the locks) to the caller, who closes it.
  int ReleaseDescriptor();

 private:
  LockedFile(int fd, std::string realPath, const struct stat& info);

  int fd_ = -1;
  std::string realPath_;
  struct stat info_ {};
  uint64_t bytesRead_ = 0;
};

}  // namespace textmason
