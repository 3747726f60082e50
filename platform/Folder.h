#pragma once
// An open folder. Files beside a file are made, renamed and removed relative to it, so that a path
// that is only just short enough to name the file still works for them.

#include <sys/types.h>

#include <memory>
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
  // The path of a file in the folder, for messages.
  std::string PathOf(std::string_view name) const { return path_ + std::string(name); }

  // Flushes the folder's entries to disk. Throws Error.
  void Flush() const;

 private:
  Folder(int fd, std::string path, dev_t device);

  int fd_;
  std::string path_;
  dev_t device_;
};

}  // namespace textmason
