#include "platform/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Error.h"

namespace textmason {
namespace {

// A name as the characters that matching and sorting compare: UTF-8 decoded, case folded.
std::u32string FoldedCharacters(std::string_view name) {
  std::u32string folded;
  folded.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) folded += FoldCase(DecodeUtf8Char(name, pos));
  return folded;
}

// Classic wildcard matching with one point of return for the last "*": linear for the patterns
// people type, never exponential.
bool Matches(std::u32string_view pattern, std::u32string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::u32string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u32string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool MatchesFolded(std::u32string_view pattern, std::u32string_view name) {
  if (Matches(pattern, name)) return true;
  // "name.*" also takes "name" itself.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == U".*" &&
         name.find(U'.') == std::u32string_view::npos &&
         Matches(pattern.substr(0, pattern.size() - 2), name);
}

std::vector<std::u32string> SplitMask(std::string_view mask) {
  std::vector<std::u32string> patterns;
  for (size_t start = 0;;) {
    const size_t end = mask.find(';', start);
    patterns.push_back(FoldedCharacters(mask.substr(start, end - start)));
    if (end == std::string_view::npos) return patterns;
    start = end + 1;
  }
}

bool IsListable(const std::string& folder, const dirent& entry) {
  if (entry.d_name[0] == '.') return false;
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  const std::string path = (folder.ends_with('/') ? folder : folder + '/') + entry.d_name;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);  // a link counts as its target
}

// The names of the listable files of `folder`, each with its folded form.
std::vector<std::pair<std::u32string, std::string>> ReadFolder(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) throw Error(SystemErrorMessage("cannot read the folder", folder, errno));
  std::vector<std::pair<std::u32string, std::string>> files;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsListable(folder, *entry))
      files.emplace_back(FoldedCharacters(entry->d_name), entry->d_name);
    errno = 0;
  }
  if (errno != 0) throw Error(SystemErrorMessage("cannot read the folder", folder, errno));
  return files;
}

std::string WorkingFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// 0 when `path` is a folder that can be entered, otherwise the reason.
int EnterError(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  return access(path.c_str(), X_OK) == 0 ? 0 : errno;
}

bool IsNonFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The folder that a folder text names, before normalisation: the text itself, or its folder part
// when its last component is a pattern or a file.
std::string FolderPartOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string last = path.substr(slash + 1);
  if (last.find_first_of("*?") == std::string::npos && !IsNonFolder(path)) return path;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  return MatchesFolded(FoldedCharacters(pattern), FoldedCharacters(name));
}

FolderListing::FolderListing() : currentFolder_(WorkingFolder()) {}

void FolderListing::ApplyFolderText(std::string_view text) {
  if (text.empty()) return;
  std::string path(text);
  if (path[0] != '/') path = currentFolder_ + (currentFolder_.ends_with('/') ? "" : "/") + path;
  const std::string folder = FolderPartOf(path);
  // Entering a folder needs the search right on it; realpath gives the name the system keeps.
  int error = EnterError(folder);
  char resolved[PATH_MAX];
  if (error == 0 && !realpath(folder.c_str(), resolved)) error = errno;
  if (error != 0)
    throw Error(SystemErrorMessage("cannot open the folder", std::string(text), error));
  folder_ = resolved;
  currentFolder_ = folder_;
}

void FolderListing::SetMask(std::string_view mask) {
  if (mask.find('/') != std::string_view::npos)
    throw Error("'" + std::string(mask) + "' is not a file mask");
  mask_ = mask;
}

void FolderListing::Reread() {
  if (folder_.empty()) return;
  auto files = ReadFolder(folder_);
  const std::vector<std::u32string> patterns = SplitMask(mask_);
  std::vector<std::pair<std::u32string, std::string>> listed;
  for (const std::u32string& pattern : patterns) {
    for (const auto& file : files) {
      if (MatchesFolded(pattern, file.first)) listed.push_back(file);
    }
  }
  std::stable_sort(listed.begin(), listed.end());
  names_.clear();
  names_.reserve(listed.size());
  for (auto& file : listed) names_.push_back(std::move(file.second));
}

std::string FolderListing::PathOf(std::string_view name) const {
  return folder_ + (folder_.ends_with('/') ? "" : "/") + std::string(name);
}

}  // namespace textmason
