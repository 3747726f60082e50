// Rule lists and texts of shapes that are hard on the plain rules, each timed against the plainest
// way to do the same work: every rule searching the whole text in turn (ReplaceAll, one rule after
// another). The text streams through the rules in pieces of 256 KB, as a file does; every result
// is checked against that reference. Run by hand from a Release build:
//   build/bench/hostile_shapes [SCALE [ROW]]
// SCALE (default 1) multiplies the text sizes; ROW, when given, runs only that row of the table
// (from 1).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ApplyRules.h"
#include "engine/ByteSink.h"
#include "engine/ReplaceAll.h"
#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"

namespace textmason {
namespace {

using Clock = std::chrono::steady_clock;

struct Shape {
  std::string name;
  ReplaceList list;
  std::string text;
};

ReplaceRule Rule(std::string find, std::string replace) {
  return {std::move(find), std::move(replace), "", true};
}

// Runs of "a" of every length up to 400, each followed by a space.
std::string RunsOfA(size_t size) {
  std::string text;
  for (size_t run = 1; text.size() < size; run = run % 400 + 1) text += std::string(run, 'a') + ' ';
  return text;
}

// 300 rules "a", "aa", ... that are prefixes of each other; only the first one matches anything.
ReplaceList PrefixRules() {
  ReplaceList list;
  list.Rules.push_back(Rule("a", "b"));
  for (size_t k = 2; k <= 300; ++k) list.Rules.push_back(Rule(std::string(k, 'a'), "c"));
  return list;
}

Shape Prefixes(size_t size) {
  return {"300 prefix rules a..a*300, runs of a, " + std::to_string(size >> 10) + " KB",
          PrefixRules(), RunsOfA(size)};
}

// Rules that each find and put back a run of one letter, over a text of nothing but that letter.
Shape OneLetter(size_t size) {
  ReplaceList list;
  for (size_t k = 1; k <= 40; ++k) {
    list.Rules.push_back(Rule(std::string(k, 'a'), std::string(k, 'a')));
  }
  return {"40 rules a..a*40 kept, text of a, " + std::to_string(size >> 20) + " MB", list,
          std::string(size, 'a')};
}

// Every pair of letters is a find that occurs all over a text of random letters.
Shape EveryFindEverywhere(size_t size) {
  ReplaceList list;
  for (char x = 'a'; x <= 'z'; ++x) {
    for (char y = 'a'; y <= 'z'; ++y) list.Rules.push_back(Rule({x, y}, {y, x}));
  }
  std::mt19937 random(1);
  std::string text(size, ' ');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  return {"676 letter pairs, random letters, " + std::to_string(size >> 20) + " MB", list, text};
}

// 10,000 finds that share one prefix of 256 bytes, over a text made of that prefix and numbers.
Shape SharedPrefix(size_t size) {
  const std::string prefix(256, 'p');
  ReplaceList list;
  for (int i = 0; i < 10000; ++i) {
    list.Rules.push_back(Rule(prefix + std::to_string(10000 + i), "#"));
  }
  std::mt19937 random(2);
  std::string text;
  while (text.size() < size) text += prefix + std::to_string(10000 + random() % 20000) + ' ';
  return {"10,000 finds, one 256-byte prefix, " + std::to_string(size >> 10) + " KB", list, text};
}

// One rule whose find is far longer than the text.
Shape LongerThanText() {
  ReplaceList list;
  list.Rules.push_back(Rule(std::string(100 << 20, 'x'), "y"));
  return {"a find of 100 MB, a text of 10 bytes", list, "xxxxxxxxxx"};
}

std::string Plain(const ReplaceList& list, std::string text) {
  for (const ReplaceRule& rule : list.Rules) {
    text = ReplaceAll(text, ExpandMarkers(rule.Find), ExpandMarkers(rule.Replace), true);
  }
  return text;
}

// The rules compiled and the text streamed through them in pieces, as a file is.
std::string Streamed(const ReplaceList& list, std::string_view text) {
  RulePipeline pipeline(list, true);
  StringSink sink;
  ByteSink& head = pipeline.Start(sink);
  for (size_t at = 0; at < text.size(); at += 256 << 10) head.Write(text.substr(at, 256 << 10));
  head.Finish();
  return std::move(sink.Text());
}

// The least time of a few runs: up to five, as long as they take less than a second together.
double Seconds(const std::function<void()>& work) {
  double least = 1e9, total = 0;
  for (int run = 0; run < 5 && total < 1; ++run) {
    const Clock::time_point start = Clock::now();
    work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    least = std::min(least, seconds);
    total += seconds;
  }
  return least;
}

}  // namespace
}  // namespace textmason

int main(int argc, char** argv) {
  using namespace textmason;
  const size_t scale = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
  const size_t onlyRow = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  std::vector<std::function<Shape()>> shapes;
  for (size_t size : {2 << 10, 10 << 10, 220 << 10}) {
    shapes.push_back([size, scale] { return Prefixes(size * scale); });
  }
  shapes.push_back([scale] { return OneLetter((10 << 20) * scale); });
  shapes.push_back([scale] { return EveryFindEverywhere((4 << 20) * scale); });
  shapes.push_back([scale] { return SharedPrefix((1 << 20) * scale); });
  shapes.push_back(LongerThanText);
  std::printf("| shape | plain | ours | ours / plain | result |\n|---|---|---|---|---|\n");
  for (size_t row = 1; row <= shapes.size(); ++row) {
    if (onlyRow != 0 && row != onlyRow) continue;
    const Shape shape = shapes[row - 1]();
    std::string plain, ours;
    const double plainTime = Seconds([&] { plain = Plain(shape.list, shape.text); });
    const double ourTime = Seconds([&] { ours = Streamed(shape.list, shape.text); });
    std::printf("| %s | %.3f s | %.3f s | %.1f | %s |\n", shape.name.c_str(), plainTime, ourTime,
                ourTime / plainTime, ours == plain ? "ok" : "DIFFERS");
    std::fflush(stdout);
  }
  if (onlyRow == 0 || onlyRow == shapes.size()) {
    // What the last shape is to cost: no more than reading a list file that holds its rule.
    const std::string path =
        (std::filesystem::temp_directory_path() / "textmason-hostile.lst").string();
    WriteReplaceList(LongerThanText().list, path);
    ReplaceList list;
    std::printf("\nReading a list file that holds the find of 100 MB: %.3f s\n",
                Seconds([&] { LoadReplaceList(list, path); }));
    std::filesystem::remove(path);
  }
  return 0;
}
