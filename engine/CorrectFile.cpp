#include "engine/CorrectFile.h"

#include <optional>

#include "engine/Conditions.h"
#include "engine/FileEncoding.h"
#include "platform/Error.h"

namespace textmason {
namespace {

constexpr size_t kReadPiece = 256 * 1024;

class RewriteSink final : public ByteSink {
 public:
  explicit RewriteSink(FileRewrite& rewrite) : rewrite_(rewrite) {}
  void Write(std::string_view bytes) override { rewrite_.Write(bytes); }
  std::string* Buffer() override { return rewrite_.Buffer(); }
  void Appended(size_t count) override { rewrite_.Appended(count); }
  void Finish() override {}

 private:
  FileRewrite& rewrite_;
};

}  // namespace

// A file run (and a preview) turns the list's Unicode texts into its files' bytes here.
FileCorrector::FileCorrector(const ReplaceList& list, CorrectionOptions options, UndoStore* undo)
    : FileCorrector(InFileEncoding(list), options, InFileBytes{}) {
  run_.KeepForUndo(undo);
}

FileCorrector::FileCorrector(const ReplaceList& bytes, CorrectionOptions options, InFileBytes)
    : pipeline_(bytes, options.ignoreCase),
      conditions_(bytes.Conditions),
      matching_(MatchingOf(bytes.Encoding)),
      useConditions_(options.useConditions) {}

FileCorrector::~FileCorrector() {
  try {
    run_.Finish();
  } catch (const Error&) {
    // The run already reports an error of its own.
  }
}

bool FileCorrector::CorrectFileInGroup(const std::string& path, RewriteGroup& group, size_t tag) {
  std::unique_ptr<FileRewrite> rewrite = BeginRewrite(path, group);
  if (!rewrite) return false;
  if (useConditions_) {
    rewrite->File().ReadAll(buffer_);
    if (!ConditionsAllow(conditions_, buffer_, matching_)) {
      rewrite->Discard();
      return false;
    }
  }
  RewriteSink sink(*rewrite);
  ByteSink& head = pipeline_.Start(sink);
  if (useConditions_) {
    head.Write(buffer_);
  } else {
    StreamRules(rewrite->File(), head);
  }
  head.Finish();
  rewrite->Complete();
  group.Add(std::move(rewrite), tag);
  return true;
}

std::unique_ptr<FileRewrite> FileCorrector::BeginRewrite(const std::string& path,
                                                         RewriteGroup& group) {
  std::optional<FileIdentity> locked;
  std::optional<LockedFile> file = LockedFile::Open(path, &locked);
  if (file) return FileRewrite::Begin(std::move(*file), run_);
  if (!locked || !group.Holds(*locked)) return nullptr;
  // Its lock is the group's own: it was listed before and waits to be put in place.
  group.Commit();
  std::optional<LockedFile> again = LockedFile::Open(path);
  if (!again) return nullptr;
  return FileRewrite::Begin(std::move(*again), run_);
}

void FileCorrector::StreamRules(LockedFile& file, ByteSink& head) {
  head.ExpectSize(static_cast<size_t>(file.InfoAtOpen().st_size));
  buffer_.resize(kReadPiece);
  for (size_t n; (n = file.Read(buffer_.data(), buffer_.size())) > 0;)
    head.Write(std::string_view(buffer_.data(), n));
}

}  // namespace textmason
