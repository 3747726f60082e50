#pragma once
// Exclusive access to a file that is about to be rewritten.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace textmason {

class LockedFile {
 public:
  // Opens an existing regular file for reading and writing and locks it (flock and an OFD write
  // lock), so that programs which respect locks keep away until it is closed. Symbolic links are
  // followed. Returns nothing when the file is missing, is not a regular file, is read-only (no
  // write bit, even for root), cannot be opened for writing, lies in a folder where no new file
  // can be made beside it, or is locked by another program.
  static std::optional<LockedFile> Open(const std::string& path);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&&) = delete;
  LockedFile(const LockedFile&) = delete;
  ~LockedFile();

  int Descriptor() const { return fd_; }
  // The file's real path: the target of a symbolic link, not the link.
  const std::string& RealPath() const { return realPath_; }
  const struct stat& InfoAtOpen() const { return info_; }

  // Reads the next bytes into `buffer`; 0 at the end of the file as it was when opened. Throws
  // Error on a read error.
  size_t Read(char* buffer, size_t size);
  // Reads the file into `text` (replacing its content, keeping its capacity).
  void ReadAll(std::string& text);

  // True when the path no longer names the file as it was opened (replaced, resized or modified
  // by another program that ignored the locks).
  bool ChangedSinceOpened() const;

 private:
  LockedFile(int fd, std::string realPath, const struct stat& info);

  int fd_ = -1;
  std::string realPath_;
  struct stat info_ {};
  uint64_t bytesRead_ = 0;
};

}  // namespace textmason
