#include "engine/CorrectFile.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/Conditions.h"
#include "engine/FileEncoding.h"
#include "platform/Error.h"
#include "platform/Workers.h"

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

std::unique_ptr<FileRewrite> Open(const std::string& path, std::optional<FileIdentity>* lockedFile,
                                  FolderCache& folders) {
  std::optional<LockedFile> file = LockedFile::Open(path, lockedFile);
  if (!file) return nullptr;
  return FileRewrite::Begin(std::move(*file), folders);
}

void StreamRules(LockedFile& file, ByteSink& head, std::string& buffer) {
  const auto size = static_cast<size_t>(file.InfoAtOpen().st_size);
  head.ExpectSize(size);
  // A file is read no further than its size at opening: a small one needs no larger buffer, and
  // filling a larger one with zeros cost more than reading the file.
  buffer.resize(std::min(kReadPiece, size));
  for (size_t n; (n = file.Read(buffer.data(), buffer.size())) > 0;)
    head.Write(std::string_view(buffer.data(), n));
}

}  // namespace

// A file run (and a preview) turns the list's Unicode texts into its files' bytes here.
FileCorrector::FileCorrector(ReplaceList list, CorrectionOptions options, UndoStore* undo)
    : FileCorrector(InFileEncoding(std::move(list)), options, InFileBytes{}) {
  run_.KeepForUndo(undo);
}

FileCorrector::FileCorrector(ReplaceList bytes, CorrectionOptions options, InFileBytes)
    : conditions_(bytes.Conditions),
      ignoreCase_(options.ignoreCase),
      matching_(MatchingOf(bytes.Encoding)),
      useConditions_(options.useConditions),
      workers_(options.workers > 0 ? options.workers : FileWorkers()),
      // The processors that no other file is corrected on meanwhile share the blocks of this
      // thread's files.
      own_(std::make_unique<Workspace>(bytes, ignoreCase_,
                                       std::max<size_t>(1, FileWorkers() / workers_))) {
  if (workers_ > 1) bytes_ = std::make_unique<const ReplaceList>(std::move(bytes));
}

FileCorrector::~FileCorrector() {
  try {
    run_.Finish();
  } catch (const Error&) {
    // The run already reports an error of its own.
  }
}

std::unique_ptr<FileCorrector::Workspace> FileCorrector::NewWorkspace() const {
  return std::make_unique<Workspace>(*bytes_, ignoreCase_);
}

bool FileCorrector::CorrectFileInGroup(const std::string& path, RewriteGroup& group, size_t tag) {
  std::unique_ptr<FileRewrite> rewrite = BeginRewrite(path, group);
  if (!rewrite) return false;
  if (!WriteNewContent(*rewrite, *own_)) {
    rewrite->Discard();
    return false;
  }
  group.Add(std::move(rewrite), tag);
  return true;
}

bool FileCorrector::WriteNewContent(FileRewrite& rewrite, Workspace& workspace) const {
  std::string& buffer = workspace.buffer;
  if (useConditions_) {
    rewrite.File().ReadAll(buffer);
    if (!ConditionsAllow(conditions_, buffer, matching_)) return false;
  }
  RewriteSink sink(rewrite);
  ByteSink& head = workspace.pipeline.Start(sink);
  if (useConditions_) {
    head.Write(buffer);
  } else {
    StreamRules(rewrite.File(), head, buffer);
  }
  head.Finish();
  rewrite.Complete();
  return true;
}

std::unique_ptr<FileRewrite> FileCorrector::BeginRewrite(const std::string& path,
                                                         RewriteGroup& group) {
  std::optional<FileIdentity> locked;
  if (std::unique_ptr<FileRewrite> rewrite = Open(path, &locked, run_.Folders())) return rewrite;
  if (!locked || !group.Holds(*locked)) return nullptr;
  // Its lock is the group's own: it was listed before and waits to be put in place.
  group.Commit();
  return Open(path, nullptr, run_.Folders());
}

}  // namespace textmason
