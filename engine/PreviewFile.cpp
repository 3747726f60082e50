#include "engine/PreviewFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/Conditions.h"
#include "engine/FileEncoding.h"
#include "engine/RuleError.h"
#include "platform/Error.h"
#include "platform/LockedFile.h"

namespace textmason {
namespace {

constexpr size_t kReadPiece = 256 * 1024;  // as a run reads

// Text and result agree again after this many equal bytes in a row (or at their common end):
// places fewer bytes apart are shown as one.
using SyncGram = uint32_t;
constexpr size_t kSyncBytes = sizeof(SyncGram);
// The farthest a place is searched for its end at once, on each side; a longer place is taken
// in parts of half of it, which join.
constexpr size_t kLongestLook = size_t{64} << 10;
constexpr size_t kFirstLook = 16;
// Places apart by a few letters of one word are one place: a replacement whose text shares letters
// with its find ("друг" by "подруга") shows whole, not as the letters around the shared ones.
constexpr size_t kJoinedGap = 16;

// Letters and digits of any script (the bytes of a code page's letters and of UTF-8 sequences
// are all above ASCII).
bool InWord(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') ||
         ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
}

SyncGram Gram(std::string_view text, size_t at) {
  SyncGram gram;
  std::memcpy(&gram, text.data() + at, sizeof gram);
  return gram;
}

size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Whole words first: the common run between two places is the bulk of most texts.
  while (i + sizeof(uint64_t) <= n &&
         std::memcmp(a.data() + i, b.data() + i, sizeof(uint64_t)) == 0)
    i += sizeof(uint64_t);
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

void AppendUpTo(std::string& to, std::string_view bytes, size_t limit) {
  if (to.size() < limit) to.append(bytes.substr(0, limit - to.size()));
}

}  // namespace

// Compares a text with the result the rules make of it, both as they stream in (the text ahead of
// the result), and finds the places where they differ. Only the bytes not yet matched are kept:
// after a place, the two agree again at the nearest pair of positions where kSyncBytes bytes are
// equal or both hold a line break, or where both end alike.
class FilePreviewer::Comparison final : public ByteSink {
  // The bytes of one side that are not yet compared, and how far that side has come.
  class Side {
   public:
    std::string_view Rest() const { return std::string_view(bytes_).substr(start_); }
    uint64_t Offset() const { return offset_; }
    uint64_t Line() const { return line_; }

    void Append(std::string_view bytes) {
      if (start_ > 0 && start_ >= bytes_.size() / 2) {
        bytes_.erase(0, start_);
        start_ = 0;
      }
      bytes_.append(bytes);
    }
    void Consume(size_t count, bool countLines) {
      if (countLines) {
        const char* from = bytes_.data() + start_;
        line_ += static_cast<uint64_t>(std::count(from, from + count, '\n'));
      }
      start_ += count;
      offset_ += count;
    }
    void Drop() {
      offset_ += bytes_.size() - start_;
      bytes_.clear();
      start_ = 0;
    }

   private:
    std::string bytes_;
    size_t start_ = 0;
    uint64_t offset_ = 0;
    uint64_t line_ = 1;
  };

 public:
  Comparison(const PreviewLimits& limits, bool withChanges, ByteSink* result)
      : limits_(limits), withChanges_(withChanges), result_(result) {}

  // The text, before it goes to the rules.
  void Old(std::string_view bytes) {
    if (settled_) return;
    old_.Append(bytes);
    if (old_.Rest().size() >= needOld_) Compare(false);
  }

  // The result, as the rules pass it on.
  void ExpectSize(size_t size) override {
    if (result_) result_->ExpectSize(size);
  }
  void Write(std::string_view bytes) override { New(bytes); }
  std::string* Buffer() override { return &buffer_; }
  void Appended(size_t count) override {
    New(std::string_view(buffer_).substr(buffer_.size() - count));
    buffer_.clear();
  }
  void Finish() override {
    if (result_) result_->Finish();
    if (!settled_) Compare(true);
  }

  bool Changed() const { return changed_; }
  bool MorePlaces() const { return more_; }
  std::vector<PreviewChange>& Changes() { return changes_; }

 private:
  void New(std::string_view bytes) {
    if (result_) result_->Write(bytes);
    if (settled_) return;
    new_.Append(bytes);
    if (new_.Rest().size() >= needNew_) Compare(false);
  }

  void Compare(bool end) {
    needOld_ = needNew_ = 0;
    while (true) {
      std::string_view a = old_.Rest(), b = new_.Rest();
      const size_t common = CommonPrefix(a, b);
      if (common > 0) {
        Unchanged(a.substr(0, common));
        old_.Consume(common, withChanges_);
        new_.Consume(common, withChanges_);
        a.remove_prefix(common);
        b.remove_prefix(common);
      }
      if (a.empty() && b.empty()) return;
      if (!end && (a.empty() || b.empty())) return;  // the other side has not come so far yet
      changed_ = true;
      if (!withChanges_) {
        // Whether the file changes is known: the rest need not be compared.
        settled_ = true;
        old_.Drop();
        new_.Drop();
        return;
      }
      const std::optional<std::pair<size_t, size_t>> place = PlaceEnd(a, b, end);
      if (!place) return;  // wait for more of both sides
      if (!Record(a.substr(0, place->first), b.substr(0, place->second))) {
        // As many places as are kept are found: the rest of a large file need not be compared.
        more_ = true;
        settled_ = true;
        old_.Drop();
        new_.Drop();
        return;
      }
      old_.Consume(place->first, true);
      new_.Consume(place->second, true);
    }
  }

  // Where the place that begins both `a` and `b` ends on each side: the nearest pair of
  // positions, by their sum, from which kSyncBytes bytes are equal or that both hold a line break,
  // or where what follows is the same to the end. The search widens step by step; nothing while
  // a side has too few bytes to tell.
  std::optional<std::pair<size_t, size_t>> PlaceEnd(std::string_view a, std::string_view b,
                                                    bool end) {
    std::optional<std::pair<size_t, size_t>> best;
    if (end) {
      size_t same = 0;  // at the end, what both end with is unchanged
      while (same < a.size() && same < b.size() && a[a.size() - 1 - same] == b[b.size() - 1 - same])
        ++same;
      best.emplace(a.size() - same, b.size() - same);
    }
    for (size_t look = kFirstLook;; look *= 4) {
      look = std::min(look, kLongestLook);
      if (!end && (a.size() < look + kSyncBytes || b.size() < look + kSyncBytes)) {
        needOld_ = old_.Rest().size() - a.size() + look + kSyncBytes;
        needNew_ = new_.Rest().size() - b.size() + look + kSyncBytes;
        return std::nullopt;
      }
      SearchSync(a, b, look, best);
      if (best && best->first + best->second <= look) return best;
      if (look >= kLongestLook || (look >= a.size() && look >= b.size())) break;
    }
    if (best) return best;
    // No end within reach: the first part of the place is taken, and the rest joins it.
    return std::pair(std::min(a.size(), kLongestLook / 2), std::min(b.size(), kLongestLook / 2));
  }

  // The best pair within `look` bytes of each side: kSyncBytes equal bytes, or a line break on
  // both sides (lines are where the eye looks for what changed).
  void SearchSync(std::string_view a, std::string_view b, size_t look,
                  std::optional<std::pair<size_t, size_t>>& best) {
    const size_t lastA = std::min(look, a.size());
    const size_t gramsA = a.size() < kSyncBytes ? 0 : std::min(look, a.size() - kSyncBytes + 1);
    const size_t gramsB = b.size() < kSyncBytes ? 0 : std::min(look, b.size() - kSyncBytes + 1);
    const size_t lineBreakB = b.substr(0, std::min(look, b.size())).find('\n');
    grams_.clear();
    for (size_t j = 0; j < gramsB; ++j) grams_.try_emplace(Gram(b, j), j);
    const auto consider = [&best](size_t i, size_t j) {
      if (!best || i + j < best->first + best->second) best.emplace(i, j);
    };
    for (size_t i = 0; i < lastA; ++i) {
      if (best && i >= best->first + best->second) break;
      if (a[i] == '\n' && lineBreakB != std::string_view::npos) consider(i, lineBreakB);
      if (i >= gramsA) continue;
      const auto found = grams_.find(Gram(a, i));
      if (found != grams_.end()) consider(i, found->second);
    }
  }

  // Unchanged bytes: the trail of the last place kept and the lead of the next.
  void Unchanged(std::string_view bytes) {
    if (!withChanges_) return;
    if (gap_.size() <= kJoinedGap) gap_.append(bytes.substr(0, kJoinedGap + 1 - gap_.size()));
    if (trailOpen_) {
      PreviewChange& last = changes_.back();
      const size_t lineEnd = std::min(bytes.find('\n'), bytes.size());
      const size_t room = limits_.context - std::min(limits_.context, last.trail.size());
      last.trail.append(bytes.substr(0, std::min(lineEnd, room)));
      if (lineEnd < bytes.size() || last.trail.size() >= limits_.context) {
        trailOpen_ = false;
        last.trailCut = lineEnd > room;
      }
    }
    const size_t lineBreak = bytes.rfind('\n');
    if (lineBreak != std::string_view::npos) {
      bytes.remove_prefix(lineBreak + 1);
      lead_.clear();
      leadCut_ = false;
    }
    lead_.append(bytes.substr(bytes.size() - std::min(bytes.size(), limits_.context)));
    if (lead_.size() > limits_.context) {
      lead_.erase(0, lead_.size() - limits_.context);
      leadCut_ = true;
    } else if (bytes.size() > limits_.context) {
      leadCut_ = true;
    }
  }

  // Adds a place, or joins it to the last one. False for a place past those kept.
  bool Record(std::string_view gone, std::string_view come) {
    // The unchanged bytes since the last place, when they are a few letters of one word.
    const bool joins =
        places_ > 0 && gap_.size() <= kJoinedGap && std::all_of(gap_.begin(), gap_.end(), InWord);
    const std::string gap = std::move(gap_);
    gap_.clear();
    if (joins) {
      {
        PreviewChange& last = changes_.back();
        last.oldSize += gap.size() + gone.size();
        last.newSize += gap.size() + come.size();
        AppendUpTo(last.oldBytes, gap, limits_.shown);
        AppendUpTo(last.oldBytes, gone, limits_.shown);
        AppendUpTo(last.newBytes, gap, limits_.shown);
        AppendUpTo(last.newBytes, come, limits_.shown);
        last.trail.clear();
        last.trailCut = false;
        trailOpen_ = true;
      }
      lead_.clear();
      leadCut_ = true;
      return true;
    }
    trailOpen_ = false;
    if (changes_.size() >= limits_.keptChanges) return false;
    ++places_;
    {
      PreviewChange& change = changes_.emplace_back();
      change.oldOffset = old_.Offset();
      change.oldSize = gone.size();
      change.newOffset = new_.Offset();
      change.newSize = come.size();
      change.oldLine = old_.Line();
      change.newLine = new_.Line();
      change.lead = lead_;
      change.leadCut = leadCut_;
      AppendUpTo(change.oldBytes, gone, limits_.shown);
      AppendUpTo(change.newBytes, come, limits_.shown);
      trailOpen_ = true;
    }
    // The next lead begins after this place, on a line that began before it.
    lead_.clear();
    leadCut_ = true;
    return true;
  }

  const PreviewLimits& limits_;
  const bool withChanges_;
  ByteSink* const result_;
  std::string buffer_;  // the result as the rules append it
  Side old_, new_;
  size_t needOld_ = 0, needNew_ = 0;  // what each side needs before a comparison can go on
  bool changed_ = false;
  bool settled_ = false;  // nothing more to compare
  uint64_t places_ = 0;
  bool more_ = false;  // a place past those kept was found
  std::string gap_;    // the first unchanged bytes since the last place
  std::vector<PreviewChange> changes_;
  bool trailOpen_ = false;  // the last place kept still takes unchanged bytes as its trail
  std::string lead_;
  bool leadCut_ = false;
  std::unordered_map<SyncGram, size_t> grams_;
};

FilePreviewer::FilePreviewer(const ReplaceList& list, CorrectionOptions options,
                             PreviewLimits limits)
    : FilePreviewer(InFileEncoding(list), options, limits, InFileBytes{}) {}

FilePreviewer::FilePreviewer(const ReplaceList& bytes, CorrectionOptions options,
                             PreviewLimits limits, InFileBytes)
    : pipeline_(bytes, options.ignoreCase),
      conditions_(bytes.Conditions),
      useConditions_(options.useConditions),
      matching_(MatchingOf(bytes.Encoding)),
      limits_(limits) {}

FilePreviewer::FilePreviewer(const ReplaceList& list, CorrectionOptions options,
                             TextMatching matching, PreviewLimits limits)
    : pipeline_(list, options.ignoreCase, matching),
      conditions_(list.Conditions),
      useConditions_(options.useConditions),
      matching_(matching),
      limits_(limits) {}

// The steps of FileCorrector::CorrectFileInGroup, with the comparison for the rewrite.
FilePreview FilePreviewer::Preview(const std::string& path, bool withChanges, ByteSink* result) {
  FilePreview preview;
  try {
    std::optional<FileIdentity> locked;
    std::optional<LockedFile> file = LockedFile::Open(path, &locked);
    if (!file) {
      preview.outcome = WhySkipped(path, locked.has_value());
      return preview;
    }
    if (useConditions_) {
      file->ReadAll(buffer_);
      if (!ConditionsAllow(conditions_, buffer_, matching_)) {
        preview.outcome = PreviewOutcome::kNotAllowed;
        return preview;
      }
    }
    Comparison comparison(limits_, withChanges, result);
    ByteSink& head = pipeline_.Start(comparison);
    if (useConditions_) {
      comparison.Old(buffer_);
      head.Write(buffer_);
    } else {
      const auto size = static_cast<size_t>(file->InfoAtOpen().st_size);
      head.ExpectSize(size);
      buffer_.resize(std::min(kReadPiece, size));  // no larger than the file read into it
      for (size_t n; (n = file->Read(buffer_.data(), buffer_.size())) > 0;) {
        const std::string_view piece(buffer_.data(), n);
        comparison.Old(piece);
        head.Write(piece);
        // Past the places kept, the rest of a large file would be read only for the count.
        if (withChanges && !result && comparison.MorePlaces()) {
          preview.partial = true;
          break;
        }
      }
    }
    if (!preview.partial) head.Finish();
    Conclude(comparison, preview);
  } catch (const RuleError& error) {
    preview.outcome = PreviewOutcome::kFailed;
    preview.error = "'" + path + "': " + error.what();  // as the run names the file
  } catch (const Error& error) {
    preview.outcome = PreviewOutcome::kFailed;
    preview.error = error.what();
  }
  return preview;
}

FilePreview FilePreviewer::PreviewText(std::string_view text, bool withChanges, ByteSink* result) {
  FilePreview preview;
  if (useConditions_ && !ConditionsAllow(conditions_, text, matching_)) {
    preview.outcome = PreviewOutcome::kNotAllowed;
    return preview;
  }
  try {
    Comparison comparison(limits_, withChanges, result);
    ByteSink& head = pipeline_.Start(comparison);
    comparison.Old(text);
    head.Write(text);
    head.Finish();
    Conclude(comparison, preview);
  } catch (const Error& error) {
    preview.outcome = PreviewOutcome::kFailed;
    preview.error = error.what();
  }
  return preview;
}

// What the rules did to a text, once it has gone through them.
void FilePreviewer::Conclude(Comparison& comparison, FilePreview& preview) const {
  preview.outcome = comparison.Changed() ? PreviewOutcome::kChanged : PreviewOutcome::kUnchanged;
  preview.replacements = pipeline_.Replacements();
  preview.morePlaces = comparison.MorePlaces();
  preview.changes = std::move(comparison.Changes());
}

// Why LockedFile::Open turned the file down, looked at once more.
PreviewOutcome FilePreviewer::WhySkipped(const std::string& path, bool locked) const {
  if (locked) return PreviewOutcome::kLocked;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return PreviewOutcome::kMissing;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0)
    return PreviewOutcome::kReadOnly;
  return PreviewOutcome::kNotWritable;
}

}  // namespace textmason
