// The windows module's entry. The module links its own copies of the engine, storage and platform
// libraries; they are hidden inside it, and only this function is exported.

#include "app/WindowsModule.h"

#include "platform/SafeRewrite.h"
#include "ui/Windows.h"

extern "C" __attribute__((visibility("default"))) int textmason_run_windows(int argc, char** argv) {
  // The signal handlers that the executable installed know only of the executable's copy of the
  // platform library; the rewrites that the windows start are recorded in the module's copy.
  textmason::InstallRewriteSignalHandlers();
  return textmason::RunWindows(argc, argv);
}
