// A file run that can be taken back, as the window makes it, for tests that stop, kill or fail it
// on the way: undoable_run FIND REPLACE FILE... Prints each file put in place without its old
// content kept ("not kept: PATH"). Ends with status 1 and the reason on an error.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/CorrectFiles.h"
#include "platform/SignalPolicy.h"
#include "platform/UndoStore.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  textmason::InstallRewriteSignalHandlers();
  textmason::ReplaceList list;
  list.Rules.push_back({argv[1], argv[2], "", true});
  const std::vector<std::string> paths(argv + 3, argv + argc);
  try {
    textmason::UndoStore undo;
    textmason::FileCorrector corrector(list, {}, &undo);
    textmason::CorrectFiles(corrector, paths);
    for (const textmason::NotKept& file : undo.NotKeptFiles())
      std::printf("not kept: %s\n", file.path.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
