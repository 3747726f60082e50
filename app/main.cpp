#include <string>
#include <vector>

#include "app/Batch.h"
#include "platform/Memory.h"
#include "platform/SafeRewrite.h"

int main(int argc, char** argv) {
  textmason::InstallRewriteSignalHandlers();
  textmason::KeepFreedMemoryForReuse();
  return textmason::RunProgram(std::vector<std::string>(argv + 1, argv + argc));
}
