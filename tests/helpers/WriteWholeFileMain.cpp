// A program that writes a file as the window writes its own files, for tests that stop or signal
// it on the way: write_whole_file PATH TEXT. Ends with status 1 and the reason on an error.

#include <cstdio>
#include <exception>

#include "platform/FileIo.h"
#include "platform/SignalPolicy.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  textmason::InstallRewriteSignalHandlers();
  try {
    textmason::WriteWholeFile(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
