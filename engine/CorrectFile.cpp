#include "engine/CorrectFile.h"

#include "engine/Conditions.h"
#include "platform/Error.h"

namespace textmason {
namespace {

constexpr size_t kReadPiece = 256 * 1024;

class RewriteSink final : public ByteSink {
 public:
  explicit RewriteSink(FileRewrite& rewrite) : rewrite_(rewrite) {}
  void Write(std::string_view bytes) override { rewrite_.Write(bytes); }
  void Finish() override {}

 private:
  FileRewrite& rewrite_;
};

}  // namespace

FileCorrector::FileCorrector(const ReplaceList& list, CorrectionOptions options)
    : pipeline_(list, options.ignoreCase),
      conditions_(list.Conditions),
      useConditions_(options.useConditions) {}

FileCorrector::~FileCorrector() {
  try {
    folders_.FlushAll();
  } catch (const Error&) {
    // The run already reports an error of its own.
  }
}

bool FileCorrector::CorrectFile(const std::string& path) {
  std::optional<LockedFile> file = LockedFile::Open(path);
  if (!file) return false;
  if (useConditions_) {
    file->ReadAll(buffer_);
    if (!ConditionsAllow(conditions_, buffer_)) return false;
  }
  FileRewrite rewrite(*file);
  RewriteSink sink(rewrite);
  ByteSink& head = pipeline_.Start(sink);
  if (useConditions_) {
    head.Write(buffer_);
  } else {
    StreamRules(*file, head);
  }
  head.Finish();
  return rewrite.Commit(folders_);
}

void FileCorrector::StreamRules(LockedFile& file, ByteSink& head) {
  head.ExpectSize(static_cast<size_t>(file.InfoAtOpen().st_size));
  buffer_.resize(kReadPiece);
  for (size_t n; (n = file.Read(buffer_.data(), buffer_.size())) > 0;)
    head.Write(std::string_view(buffer_.data(), n));
}

}  // namespace textmason
