// The batch run of a list of UTF-8 rules, with the list given as a table instead of a list file:
//
//   utf8_batch FILE_LIST RULES [windows-1251]
//
// RULES holds one rule a line, its find and its replacement separated by a tab (UTF-8, or the code
// page's bytes with "windows-1251"). Every rule is checked and case is ignored, as in the batch
// run; the files of FILE_LIST (absolute paths, one a line) are corrected as the batch run corrects
// them, through the same FileCorrector. It times UTF-8 lists on the batch run's own path.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/CorrectFiles.h"
#include "platform/FileIo.h"
#include "platform/SafeRewrite.h"
#include "storage/FileList.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE_LIST RULES [windows-1251]\n", argv[0]);
    return 2;
  }
  try {
    textmason::ReplaceList list;
    list.Encoding = argc > 3 && std::string(argv[3]) == "windows-1251"
                        ? textmason::TextEncoding::Windows1251
                        : textmason::TextEncoding::Utf8;
    const std::string rules = textmason::ReadWholeFile(argv[2]);
    size_t from = 0;
    while (from < rules.size()) {
      size_t end = rules.find('\n', from);
      if (end == std::string::npos) end = rules.size();
      const std::string line = rules.substr(from, end - from);
      from = end + 1;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      list.Rules.push_back({line.substr(0, tab), line.substr(tab + 1), "", true});
    }
    std::vector<std::string> paths;
    for (const std::string& path : textmason::SplitFileList(textmason::ReadWholeFile(argv[1]))) {
      if (!path.empty()) paths.push_back(path);
    }
    textmason::AllowGroupsTheirDescriptors();
    textmason::FileCorrector corrector(list, {.ignoreCase = true, .useConditions = false});
    textmason::CorrectFiles(corrector, paths);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "utf8_batch: %s\n", error.what());
    return 1;
  }
  return 0;
}
