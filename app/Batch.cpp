/*
 * Turns two path arguments into one correction run over many files. Both arguments are resolved
 * against the program folder, then the rules are loaded, the file list is split into paths and one
 * corrector handles them all. An exception on the way becomes a message on standard error and
 * status 1.
 */
#include "app/Batch.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/CorrectFiles.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"
#include "platform/Workers.h"
#include "storage/FileList.h"
#include "storage/ReplaceListFile.h"

namespace textmason {

void RunBatch(const std::string& fileListPath, const std::string& replaceListPath) {
  ReplaceList list;
  // A false result ends the run before the file list is read, and RunBatchCommand still returns 0.
  if (!LoadReplaceList(list, replaceListPath)) return;
  const std::string listFolder = FolderOf(fileListPath);
  std::vector<std::string> paths;
  for (const std::string& line : SplitFileList(ReadWholeFile(fileListPath))) {
    if (!line.empty()) paths.push_back(ResolvePath(line, listFolder));
  }
  AllowGroupsTheirDescriptors();
  // Caps the workers at the number of paths: 3 paths ask for at most 3, an empty list for 0.
  FileCorrector corrector(std::move(list), {.ignoreCase = true,
                                            .useConditions = false,
                                            .workers = std::min(FileWorkers(), paths.size())});
  CorrectFiles(corrector, paths);
}

int RunBatchCommand(const std::string& fileListArgument, const std::string& replaceListArgument) {
  const std::string fileList = ResolvePath(fileListArgument, ProgramFolder());
  const std::string replaceList = ResolvePath(replaceListArgument, ProgramFolder());
  if (!IsExistingFile(fileList)) return 0;  // the replace list is looked for when it is loaded
  try {
    RunBatch(fileList, replaceList);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "textmason: %s\n", EscapeControlCharacters(error.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace textmason
