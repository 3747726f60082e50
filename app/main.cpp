#include <cstdio>
#include <exception>
#include <string>

#include "app/Batch.h"
#include "platform/Error.h"
#include "platform/Memory.h"
#include "platform/SafeRewrite.h"

#if defined(TEXTMASON_EMBEDDED_WINDOWS)
#include "app/WindowsModule.h"
#include "platform/EmbeddedModule.h"
#else
#include "ui/Windows.h"
#endif

namespace {

// The interactive program. Where the windows are an embedded module, Qt is loaded here and only
// here, so that the batch run does not pay for loading it.
int StartWindows(int argc, char** argv) {
#if defined(TEXTMASON_EMBEDDED_WINDOWS)
  const std::string name = "the windows module";
  void* module = textmason::LoadModuleFromMemory(textmason::EmbeddedWindowsModule(), name);
  const auto run = reinterpret_cast<decltype(&textmason_run_windows)>(
      textmason::FindModuleSymbol(module, kWindowsModuleEntry, name));
  return run(argc, argv);
#else
  return textmason::RunWindows(argc, argv);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  textmason::InstallRewriteSignalHandlers();
  if (argc == 3) {
    // A batch run allocates and frees buffers of a file's size for file after file.
    textmason::KeepFreedMemoryForReuse();
    return textmason::RunBatchCommand(argv[1], argv[2]);
  }
  try {
    return StartWindows(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "textmason: %s\n",
                 textmason::EscapeControlCharacters(error.what()).c_str());
    return 1;
  }
}
