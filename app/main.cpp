#include <cstdio>
#include <exception>

#include "app/Batch.h"
#include "app/WindowsProgram.h"
#include "platform/Error.h"
#include "platform/Memory.h"
#include "platform/SignalPolicy.h"

int main(int argc, char** argv) {
  if (argc == 3) {
    textmason::InstallRewriteSignalHandlers();
    // A batch run allocates and frees buffers of a file's size for file after file.
    textmason::KeepFreedMemoryForReuse();
    return textmason::RunBatchCommand(argv[1], argv[2]);
  }
  try {
    textmason::HandOverToWindows(argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "textmason: %s\n",
                 textmason::EscapeControlCharacters(error.what()).c_str());
    return 1;
  }
}
