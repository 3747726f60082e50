// The preview of a file run against the run itself, over the same files and rules. Each round
// copies the files afresh into FOLDER (a tmpfs, so that the disk does not decide), previews them
// (the list's counts, as the preview window makes them), then corrects them as "Заменить" does,
// and once more previews the first file that changes with its places, as a selection does. Run by
// hand from a Release build:
//   build/bench/preview_benchmark FILE_LIST REPLACE_LIST FOLDER [FILES [ROUNDS]]
// FILES (default 2,000) takes the first files of the list; ROUNDS (default 7) gives the medians.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/CorrectFiles.h"
#include "engine/PreviewFile.h"
#include "platform/Error.h"
#include "storage/FileList.h"
#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"

namespace textmason {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string ReadAll(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw Error("cannot read " + path);
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

int Run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FILE_LIST REPLACE_LIST FOLDER [FILES [ROUNDS]]\n", argv[0]);
    return 2;
  }
  const size_t count = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 2000;
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 7;
  std::vector<std::string> sources = SplitFileList(ReadAll(argv[1]));
  if (sources.size() > count) sources.resize(count);
  ReplaceList list;
  LoadReplaceList(list, argv[2]);
  const CorrectionOptions options{.ignoreCase = list.IgnoreCase, .useConditions = false};
  const std::filesystem::path folder = std::filesystem::path(argv[3]) / "preview-benchmark";

  std::vector<double> previews, runs, selections;
  size_t changed = 0, places = 0;
  uint64_t replacements = 0;
  for (int round = 0; round < rounds; ++round) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (size_t i = 0; i < sources.size(); ++i) {
      const std::string path = (folder / (std::to_string(i) + ".html")).string();
      std::filesystem::copy_file(sources[i], path);
      paths.push_back(path);
    }

    Clock::time_point start = Clock::now();
    FilePreviewer previewer(list, options);
    std::string first;
    changed = 0;
    replacements = 0;
    for (const std::string& path : paths) {
      const FilePreview preview = previewer.Preview(path);
      if (preview.outcome == PreviewOutcome::kChanged) {
        ++changed;
        if (first.empty()) first = path;
      }
      replacements += preview.replacements;
    }
    previews.push_back(Seconds(start));

    start = Clock::now();
    places = first.empty() ? 0 : previewer.Preview(first, true).changes.size();
    selections.push_back(Seconds(start));

    start = Clock::now();
    FileCorrector corrector(list, options);
    CorrectFiles(corrector, paths);
    runs.push_back(Seconds(start));
  }
  std::filesystem::remove_all(folder);
  std::printf("%zu files, %zu rules: %zu would change, %llu replacements\n", sources.size(),
              list.Rules.size(), changed, static_cast<unsigned long long>(replacements));
  std::printf(
      "preview %.3f s, run %.3f s (preview/run %.2f), one file's places %.4f s (%zu)"
      " - medians of %d\n",
      Median(previews), Median(runs), Median(previews) / Median(runs), Median(selections), places,
      rounds);
  return 0;
}

}  // namespace
}  // namespace textmason

int main(int argc, char** argv) {
  try {
    return textmason::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "preview_benchmark: %s\n", error.what());
    return 1;
  }
}
