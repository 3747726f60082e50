#pragma once
// An open folder. Files beside a file are made, renamed and removed relative to it, so that a path
// that is only just short enough to name the file still works for them.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace textmason {

class Folder {
 public:
  // Opens the folder `path`: "" for the working folder, otherwise a path ending in "/". Throws
  // Error.
  static std::shared_ptr<const Folder> Open(const std::string& path);

  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  dev_t Device() const { return device_; }
  // False for a file system that lives in memory (tmpfs): nothing of it survives a crash, so its
  // files need no write-out or flush.
  bool OnDisk() const { return onDisk_; }
  // The path of a file in the folder, for messages.
  std::string PathOf(std::string_view name) const { return path_ + std::string(name); }

  // True when a file this program makes in the folder is known to get this owner and group.
  bool NewFilesBelongTo(uid_t user, gid_t group) const;

  // Flushes the folder's entries to disk (nothing to do for a folder in memory). Throws Error.
  void Flush() const;

 private:
  Folder(int fd, std::string path, dev_t device, bool onDisk);

  int fd_;
  std::string path_;
  dev_t device_;
  bool onDisk_;
  struct Owner {
    uid_t user;
    gid_t group;
  };
  std::optional<Owner> newFileOwner_;  // unknown on file systems that may map owners
};

}  // namespace textmason
