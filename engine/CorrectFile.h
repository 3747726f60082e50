#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/ApplyRules.h"
#include "platform/SafeRewrite.h"
#include "storage/ReplaceList.h"

namespace textmason {

// How a run corrects files: `ignoreCase` makes the rules match without regard to case;
// `useConditions` corrects a file only when the list's conditions allow its text; `workers` is how
// many threads CorrectFiles may correct files on at once (0: as FileWorkers() says; a caller
// that knows its files should give no more than their number, which spares a copy of the list).
struct CorrectionOptions {
  bool ignoreCase = true;
  bool useConditions = false;
  size_t workers = 0;
};

// Corrects files in place with the checked rules of one list, compiled once for all of them.
class FileCorrector {
 public:
  // Takes the list as the windows and list files hold it, its texts Unicode, and matches them in
  // the encoding of its files (see InFileEncoding). Throws RuleError for an XPath query that
  // libxml2 rejects (see RulePipeline).
  // With `undo`, the run keeps the old content of every file it puts in place there, so that the
  // run can be taken back (see UndoStore). A caller that needs the list no more moves it in, so
  // that its texts are turned in place (a long list is not held twice).
  FileCorrector(ReplaceList list, CorrectionOptions options, UndoStore* undo = nullptr);
  // Flushes what Finish() has not flushed (a run that ended with an error), quietly.
  ~FileCorrector();

  // A group whose files are put in place together, with one flush (see RewriteGroup).
  RewriteGroup NewGroup(RewriteGroup::Committed committed) {
    return RewriteGroup(run_, std::move(committed));
  }
  // Corrects one file: streams it under an exclusive lock through the rules and leaves its new
  // content waiting in `group` (under `tag`), the file locked, until the group is committed; the
  // file is rewritten even when no rule changed anything. A file that the group already holds is
  // committed first, so that its second correction works on the result of the first. Returns false,
  // saying nothing and adding nothing, when the file is missing, not a regular file, read-only,
  // locked by another program, or not allowed by the conditions. Throws Error (RuleError when an
  // XPath rule fails on the file's text) when the rules or the rewrite fail; the file then keeps
  // its old content.
  bool CorrectFileInGroup(const std::string& path, RewriteGroup& group, size_t tag);

  // Waits for the files' last work and flushes their folders to disk. Throws Error.
  void Finish() { run_.Finish(); }

  // How many threads CorrectFiles corrects files on (at least 1).
  size_t Workers() const { return workers_; }

  // CorrectFileInGroup in steps, so that several files can be corrected at once: any thread, each
  // with a workspace of its own, opens a file, begins its rewrite (with the workspace's folders)
  // and writes its new content; the thread that puts the files in place (and calls BeginRewrite)
  // alone uses the group and the run.
  //
  // The rules, buffers and folders that one thread corrects files with.
  struct Workspace {
    // With more than one of `threads`, a long file may run on that many threads at once.
    Workspace(const ReplaceList& bytes, bool ignoreCase, size_t threads = 1)
        : pipeline(bytes, ignoreCase, MatchingOf(bytes.Encoding), threads) {}
    RulePipeline pipeline;  // holds the state of the file at hand
    std::string buffer;     // reused for every file
    FolderCache folders;
  };
  // For another thread; only when Workers() is more than 1.
  std::unique_ptr<Workspace> NewWorkspace() const;
  // The workspace that CorrectFileInGroup uses, for one other thread to use meanwhile.
  Workspace& OwnWorkspace() { return *own_; }
  // Begins the rewrite of a file as CorrectFileInGroup does: a file that `group` holds is
  // committed first and opened again. Returns nothing when the file is skipped. Throws Error.
  std::unique_ptr<FileRewrite> BeginRewrite(const std::string& path, RewriteGroup& group);
  // Streams the file through the rules into its rewrite and completes it. Returns false, writing
  // nothing, when the conditions do not allow the file's text (the caller discards the rewrite).
  // Throws as CorrectFileInGroup.
  bool WriteNewContent(FileRewrite& rewrite, Workspace& workspace) const;

 private:
  struct InFileBytes {};
  FileCorrector(ReplaceList bytes, CorrectionOptions options, InFileBytes);

  // The list in its files' encoding, kept for the workspaces of other threads when there are any.
  std::unique_ptr<const ReplaceList> bytes_;
  ReplaceConditions conditions_;
  bool ignoreCase_;
  TextMatching matching_;
  bool useConditions_;
  size_t workers_;
  std::unique_ptr<Workspace> own_;  // compiled at once, so that a faulty rule is found at once
  RewriteRun run_;
};

}  // namespace textmason
