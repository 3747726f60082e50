#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/ApplyRules.h"
#include "platform/SafeRewrite.h"
#include "storage/ReplaceList.h"

namespace textmason {

// How a run corrects files: `ignoreCase` makes the rules match without regard to case;
// `useConditions` corrects a file only when the list's conditions allow its text.
struct CorrectionOptions {
  bool ignoreCase = true;
  bool useConditions = false;
};

// Corrects files in place with the checked rules of one list, compiled once for all of them.
class FileCorrector {
 public:
  // Takes the list as the windows and list files hold it, its texts Unicode, and matches them in
  // the encoding of its files (see InFileEncoding). Throws RuleError for an XPath query that
  // libxml2 rejects (see RulePipeline).
  // With `undo`, the run keeps the old content of every file it puts in place there, so that the
  // run can be taken back (see UndoStore).
  FileCorrector(const ReplaceList& list, CorrectionOptions options, UndoStore* undo = nullptr);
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

 private:
  struct InFileBytes {};
  FileCorrector(const ReplaceList& bytes, CorrectionOptions options, InFileBytes);

  std::unique_ptr<FileRewrite> BeginRewrite(const std::string& path, RewriteGroup& group);
  void StreamRules(LockedFile& file, ByteSink& head);

  RulePipeline pipeline_;
  ReplaceConditions conditions_;
  TextMatching matching_;
  bool useConditions_;
  RewriteRun run_;
  std::string buffer_;  // reused for every file
};

}  // namespace textmason
