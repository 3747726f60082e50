#pragma once
// Rewriting a locked file so that it never holds anything but its old or its new content.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/BackgroundWriter.h"
#include "platform/LockedFile.h"

namespace textmason {

// Folders that received a renamed file; they are flushed to disk once, at the end of a run.
class FolderSync {
 public:
  void Add(const std::string& folder) { folders_.insert(folder); }
  // Throws Error when a folder cannot be flushed.
  void FlushAll();

 private:
  std::set<std::string> folders_;
};

// The new content of a file, written to a temporary file beside it. Commit() puts it in place;
// a rewrite that is destroyed uncommitted removes its temporary file and leaves the file as it was.
class FileRewrite {
 public:
  // Throws Error when the temporary file cannot be created.
  explicit FileRewrite(LockedFile& file);
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;
  ~FileRewrite();

  // Appends bytes to the new content. Throws Error on any failed or short write; for a large file,
  // whose content is written in the background, at a later Write or at Commit.
  void Write(std::string_view bytes);

  // Replaces the file by the new content: a file with one name by renaming the temporary file over
  // it (permissions, owner and extended attributes carried over), a file with several hard links
  // in place, behind a flushed backup copy. Returns false, changing nothing, when another program
  // changed or replaced the file since it was opened. Throws Error on any failure; the file then
  // keeps its old content.
  bool Commit(FolderSync& folders);

 private:
  void CopyAttributes();
  void CommitByRename(FolderSync& folders);
  void CommitInPlace();

  LockedFile& file_;
  std::string tempPath_;
  int tempFd_ = -1;
  size_t length_ = 0;
  std::unique_ptr<BackgroundWriter> background_;  // for a large file
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of a rewrite in progress before the
// program ends, and lets writes beyond the file-size limit fail with an error instead of a signal.
void InstallRewriteSignalHandlers();

}  // namespace textmason
