#pragma once

#include <string>

#include "engine/CorrectFile.h"

namespace textmason::test {

// Corrects one file with `corrector` in a group of its own, put in place at once. Returns false,
// saying nothing, when the file is skipped; throws as FileCorrector::CorrectFileInGroup.
inline bool CorrectFile(FileCorrector& corrector, const std::string& path) {
  bool corrected = false;
  RewriteGroup group =
      corrector.NewGroup([&corrected](size_t, bool committed) { corrected = committed; });
  if (!corrector.CorrectFileInGroup(path, group, 0)) return false;
  group.Commit();
  return corrected;
}

}  // namespace textmason::test
