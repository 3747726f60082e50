#include <cstdio>

#include "app/Batch.h"
#include "platform/Memory.h"
#include "platform/SafeRewrite.h"

int main(int argc, char** argv) {
  textmason::InstallRewriteSignalHandlers();
  if (argc == 3) {
    // A batch run allocates and frees buffers of a file's size for file after file.
    textmason::KeepFreedMemoryForReuse();
    return textmason::RunBatchCommand(argv[1], argv[2]);
  }
  std::puts("textmason: the main window is not available in this build");
  return 0;
}
