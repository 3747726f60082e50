/*
 * Splits and joins paths as plain bytes; only ExecutablePath and IsExistingFile ask the system.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace textmason {

bool IsAbsolutePath(std::string_view path) {
#ifdef _WIN32
  return path.size() >= 2 && path[1] == ':';
#else
  return !path.empty() && path[0] == '/';
#endif
}

std::string ResolvePath(std::string_view path, std::string_view folder) {
  if (IsAbsolutePath(path)) return std::string(path);
  std::string resolved(folder);
  // No separator is added, so `folder` must end in one, as FolderOf's results do unless empty.
  resolved += path;
  return resolved;
}

std::string FolderOf(std::string_view path) {
#ifdef _WIN32
  const size_t cut = path.find_last_of("\\:");
#else
  const size_t cut = path.rfind('/');
#endif
  // "/a/b.txt" gives "/a/", and "b.txt" gives "".
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error and adds no terminator; a full buffer may hold a
    // cut path, so it is doubled and read again.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

const std::string& ProgramFolder() {
  static const std::string folder = FolderOf(ExecutablePath());
  return folder;
}

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace textmason
