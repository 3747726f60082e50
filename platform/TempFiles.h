#pragma once
// Temporary files beside the file they serve. Each is named after that file, locked for as long as
// it exists and listed for the signal handlers (platform/SignalPolicy.h): a handled signal removes
// every listed one before the program ends, and a later run tells a stale one (left by a killed
// run: its lock can be taken) from one that a running program still owns.

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Folder.h"

namespace textmason {

// The temporary file that receives the new content of the file `fileName` (a name, not a path).
// Names too long to take the prefix are cut and told apart by a hash of the whole name.
std::string NewContentName(std::string_view fileName);
// The backup of the old content of a file that is rewritten in place: while it is being made, and
// once it is complete. From then on until the rewrite is complete, it is the file's true content.
// Both are named after the file's inode, so that every name of a hard-linked file in the folder
// finds them.
std::string PartialBackupName(const Folder& folder, const struct stat& file);
std::string BackupName(const Folder& folder, const struct stat& file);

class TempFile {
 public:
  // Creates the temporary file `name` in `folder`, readable and writable by its owner only, after
  // removing a stale one of that name. Returns nothing when a running program owns one of that
  // name. `forFile` names the file it serves in messages. Throws Error.
  static std::optional<TempFile> Create(std::shared_ptr<const Folder> folder, std::string name,
                                        const std::string& forFile);

  // Takes the existing file `name` of `folder` for a temporary file: opens it for reading, locks
  // and lists it. Returns nothing when it is missing or another program holds it. Throws Error.
  static std::optional<TempFile> Adopt(std::shared_ptr<const Folder> folder, std::string name,
                                       const std::string& forFile);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  // Removes the file if it is still there, quietly: an error of its own caller is what matters.
  ~TempFile();

  int Descriptor() const { return fd_; }
  std::string Path() const { return folder_->PathOf(name_); }

  // Gives it another temporary name in its folder. Throws Error.
  void Rename(const std::string& name);
  // Puts it in the place of the file `target` of its folder, after which it is no temporary file.
  // Returns 0, or the errno of a refusal (nothing changed then). Its descriptor stays open.
  int Replace(const std::string& target);
  // Moves it to the name `name` of the folder `to`, on the same file system, after which it is
  // no temporary file. Returns 0, or the errno of a refusal (nothing changed then).
  int MoveTo(const Folder& to, const std::string& name);
  // Removes it; its descriptor stays open. Throws Error, naming it, when it cannot be removed.
  void Remove();
  // Leaves it where it is, for good.
  void Keep();

 private:
  TempFile(std::shared_ptr<const Folder> folder, std::string name, std::string forFile, int fd,
           size_t entry);
  bool Listed() const;
  // "<what> '<temporary file>' of '<file>': <reason>"
  Error Failure(const char* what, int error) const;

  std::shared_ptr<const Folder> folder_;
  std::string name_;
  std::string forFile_;
  int fd_;
  size_t entry_;  // in the signal handlers' table, or kMaxTempFiles once it is gone
};

enum class StaleFile { kAbsent, kInUse, kStale };

// Looks for the temporary file `name` of `folder`: absent, owned by a running program (or by
// another user, whose program may still run), or stale. A stale one is returned in `fd`, open for
// reading and locked. Throws Error.
StaleFile OpenIfStale(const Folder& folder, const std::string& name, int& fd);
// Removes the temporary file `name` of `folder` if it is stale. Returns false when a running
// program owns it. Throws Error when it cannot be removed.
bool RemoveIfStale(const Folder& folder, const std::string& name);

}  // namespace textmason
