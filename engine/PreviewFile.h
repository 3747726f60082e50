#pragma once
// What a correction run would make of a file, written nowhere. The file is opened, locked and
// streamed through the rules exactly as a run does it; only the result goes to a comparison with
// the file instead of to its temporary file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/ByteSink.h"
#include "engine/CorrectFile.h"
#include "engine/TextMatching.h"
#include "storage/ReplaceList.h"

namespace textmason {

// One place where the result differs from the text, with a little of the unchanged text around
// it. Places apart by no more than a few letters of one word are one place.
struct PreviewChange {
  uint64_t oldOffset = 0;  // where the bytes that go begin in the text
  uint64_t oldSize = 0;
  uint64_t newOffset = 0;  // where the bytes that come begin in the result
  uint64_t newSize = 0;
  uint64_t oldLine = 1;   // the line of the text where it begins (lines end with LF), from 1
  uint64_t newLine = 1;   // the line of the result where it begins
  std::string lead;       // the unchanged bytes before it, since the line's start or the last place
  std::string oldBytes;   // the first bytes that go
  std::string newBytes;   // the first bytes that come
  std::string trail;      // the unchanged bytes after it, up to the line's end or the next place
  bool leadCut = false;   // the line holds more bytes before `lead`
  bool trailCut = false;  // the line holds more bytes after `trail`
};

// How much of each place a preview keeps, so that a file of any size is previewed in memory of a
// few megabytes.
struct PreviewLimits {
  size_t context = 60;        // the most bytes of `lead` and of `trail`
  size_t shown = 200;         // the most bytes of `oldBytes` and of `newBytes`
  size_t keptChanges = 5000;  // the places kept; the comparison stops at the next one
};

enum class PreviewOutcome {
  kChanged,      // the run would give it another content
  kUnchanged,    // the run would write it with the content it has
  kMissing,      // missing, a folder, or anything else that is not a regular file
  kLocked,       // locked by another program
  kReadOnly,     // read-only, or the user may not write it
  kNotWritable,  // cannot be rewritten (its folder takes no new file, a running program)
  kNotAllowed,   // the conditions do not allow its text
  kFailed,       // the run would end with an error at this file (`error`)
};

struct FilePreview {
  PreviewOutcome outcome = PreviewOutcome::kUnchanged;
  uint64_t replacements = 0;  // occurrences the rules replace, each rule on the result of the last
  std::vector<PreviewChange> changes;  // the first places, when asked for
  bool morePlaces = false;             // the result differs in more places than those kept
  // The file was read only as far as the places kept (with places and no `result`, once there
  // are more): `replacements` counts that part.
  bool partial = false;
  std::string error;  // for kFailed: the run's message
};

// Previews files with the checked rules of one list, compiled once for all of them.
class FilePreviewer {
 public:
  // Throws RuleError as FileCorrector does.
  FilePreviewer(const ReplaceList& list, CorrectionOptions options, PreviewLimits limits = {});
  // For PreviewText of Unicode text in memory (the clipboard's), matched as `matching` with the
  // list's texts as it holds them, as the clipboard run matches them.
  FilePreviewer(const ReplaceList& list, CorrectionOptions options, TextMatching matching,
                PreviewLimits limits = {});

  // What a run with the same list and options would do to the file at `path`, which stays as it
  // is (it is locked while it is read, as the run locks it). With `withChanges`, the places where
  // the result differs are found too; `result`, when given, receives the whole result as the run
  // would write it (nothing for a file the run would skip). Never throws for a file: an error the
  // run would end with is the outcome kFailed.
  FilePreview Preview(const std::string& path, bool withChanges = false,
                      ByteSink* result = nullptr);
  // The same for a text in memory (the clipboard's): its outcome is kChanged, kUnchanged,
  // kNotAllowed or kFailed.
  FilePreview PreviewText(std::string_view text, bool withChanges = false,
                          ByteSink* result = nullptr);

 private:
  // `bytes`: the list with its texts in its files' encoding already.
  struct InFileBytes {};
  FilePreviewer(const ReplaceList& bytes, CorrectionOptions options, PreviewLimits limits,
                InFileBytes);

  class Comparison;

  void Conclude(Comparison& comparison, FilePreview& preview) const;

  PreviewOutcome WhySkipped(const std::string& path, bool locked) const;

  RulePipeline pipeline_;
  ReplaceConditions conditions_;
  bool useConditions_;
  TextMatching matching_;
  PreviewLimits limits_;
  std::string buffer_;  // reused for every file
};

}  // namespace textmason
