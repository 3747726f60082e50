#include "app/Batch.h"

#include <cstdio>

#include "engine/CorrectFile.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "storage/ReplaceListFile.h"
#include "storage/XmlDocument.h"

namespace textmason {

const std::string& ProgramFolder() {
  static const std::string folder = FolderOf(ExecutablePath());
  return folder;
}

std::vector<std::string> SplitFileList(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

void RunBatch(const std::string& fileListPath, const std::string& replaceListPath) {
  ReplaceList list;
  if (!LoadReplaceList(list, replaceListPath)) return;
  const std::vector<std::string> lines = SplitFileList(ReadWholeFile(fileListPath));
  const std::string listFolder = FolderOf(fileListPath);

  FileCorrector corrector(list, /*ignoreCase=*/true, /*useConditions=*/false);
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const std::string path = ResolvePath(line, listFolder);
    try {
      corrector.CorrectFile(path);
    } catch (const XmlError& error) {
      throw Error("'" + path + "': " + error.what());  // say which file the rule failed on
    }
  }
  corrector.Finish();
}

int RunProgram(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    std::puts("textmason: the main window is not available in this build");
    return 0;
  }
  const std::string fileList = ResolvePath(arguments[0], ProgramFolder());
  const std::string replaceList = ResolvePath(arguments[1], ProgramFolder());
  if (!IsExistingFile(fileList)) return 0;  // the replace list is looked for when it is loaded
  try {
    RunBatch(fileList, replaceList);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "textmason: %s\n", error.what());
    return 1;
  }
  return 0;
}

}  // namespace textmason
