// What keeping a file run's old contents for "Отменить замену" costs, and how long the undo
// takes. Each round copies the files afresh into FOLDER (a tmpfs, so that the disk does not
// decide) and corrects them as "Заменить" does, once without keeping anything and once keeping
// the old contents, in turns (which goes first alternates). The store is then removed, as the
// next run or the window's close removes it: that is timed apart. Then UNDO_FILES small files
// are corrected with undo and the undo of them all is timed. Run by hand from a Release build:
//   build/bench/undo_benchmark FILE_LIST REPLACE_LIST FOLDER [FILES [ROUNDS [UNDO_FILES]]]
// FILES (default 2,000) takes the first files of the list; ROUNDS (default 15) gives the
// medians; UNDO_FILES defaults to 10,000. Case is ignored, as in the kit's f1i and f20i.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/CorrectFiles.h"
#include "platform/Error.h"
#include "platform/SignalPolicy.h"
#include "platform/UndoStore.h"
#include "storage/FileList.h"
#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"

namespace textmason {
namespace {

using Clock = std::chrono::steady_clock;

// Wall time and processor time (user and system, every thread) of one piece of work.
struct Cost {
  double wall = 0;
  double cpu = 0;
};

double CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Work>
Cost Measure(Work work) {
  const double cpu = CpuSeconds();
  const Clock::time_point start = Clock::now();
  work();
  return {std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds() - cpu};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Costs {
  std::vector<double> wall, cpu;
  void Add(Cost cost) {
    wall.push_back(cost.wall);
    cpu.push_back(cost.cpu);
  }
  void Print(const char* what) const {
    std::printf("  %-28s wall %8.2f ms   cpu %8.2f ms\n", what, Median(wall) * 1e3,
                Median(cpu) * 1e3);
  }
};

std::string ReadAll(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw Error("cannot read " + path);
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Fresh copies of `sources` (taken in turn until there are `count`) in `folder`.
std::vector<std::string> FreshCopies(const std::vector<std::string>& sources, size_t count,
                                     const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  for (size_t i = 0; i < count; ++i) {
    const std::string path = (folder / (std::to_string(i) + ".html")).string();
    std::filesystem::copy_file(sources[i % sources.size()], path);
    paths.push_back(path);
  }
  return paths;
}

int Run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s FILE_LIST REPLACE_LIST FOLDER [FILES [ROUNDS [UNDO_FILES]]]\n",
                 argv[0]);
    return 2;
  }
  const size_t count = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 2000;
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 15;
  const size_t undoCount = argc > 6 ? std::strtoul(argv[6], nullptr, 10) : 10000;
  std::vector<std::string> sources = SplitFileList(ReadAll(argv[1]));
  if (sources.empty()) throw Error("no files listed");
  if (sources.size() > count) sources.resize(count);
  ReplaceList list;
  LoadReplaceList(list, argv[2]);
  const CorrectionOptions options{.ignoreCase = true, .useConditions = false};
  const std::filesystem::path folder = std::filesystem::path(argv[3]) / "undo-benchmark";
  InstallRewriteSignalHandlers();  // as the window does

  Costs plain, kept, discard;
  const auto runPlain = [&] {
    const std::vector<std::string> paths = FreshCopies(sources, sources.size(), folder);
    plain.Add(Measure([&] {
      FileCorrector corrector(list, options);
      CorrectFiles(corrector, paths);
    }));
  };
  const auto runKept = [&] {
    const std::vector<std::string> paths = FreshCopies(sources, sources.size(), folder);
    UndoStore undo;
    kept.Add(Measure([&] {
      FileCorrector corrector(list, options, &undo);
      CorrectFiles(corrector, paths);
    }));
    if (!undo.NotKeptFiles().empty()) throw Error("a file was not kept");
    discard.Add(Measure([&] { undo.Discard(); }));
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      runPlain();
      runKept();
    } else {
      runKept();
      runPlain();
    }
  }

  Costs undone;
  size_t restored = 0;
  for (int round = 0; round < std::max(1, rounds / 3); ++round) {
    const std::vector<std::string> paths = FreshCopies(sources, undoCount, folder);
    UndoStore undo;
    {
      FileCorrector corrector(list, options, &undo);
      CorrectFiles(corrector, paths);
    }
    undone.Add(Measure([&] { restored = undo.Undo().restored.size(); }));
    if (restored != paths.size()) throw Error("not every file was put back");
  }
  std::filesystem::remove_all(folder);

  std::printf("%zu files, %zu rules, medians of %d rounds:\n", sources.size(), list.Rules.size(),
              rounds);
  plain.Print("run without undo");
  kept.Print("run keeping for undo");
  discard.Print("removing the store");
  std::printf("  kept/plain: wall %.3f, cpu %.3f; with the store's removal: wall %.3f\n",
              Median(kept.wall) / Median(plain.wall), Median(kept.cpu) / Median(plain.cpu),
              (Median(kept.wall) + Median(discard.wall)) / Median(plain.wall));
  std::printf("undo of %zu files:\n", restored);
  undone.Print("undo");
  return 0;
}

}  // namespace
}  // namespace textmason

int main(int argc, char** argv) {
  try {
    return textmason::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "undo_benchmark: %s\n", error.what());
    return 1;
  }
}
