// Speed of the replacement pass on a 100 MB text with sparse matches, against memchr over the same
// buffer as the ceiling. Run by hand: build with -DTEXTMASON_BENCH=ON, then
//   build/bench/replace_benchmark --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/ApplyRules.h"
#include "engine/ReplaceAll.h"

namespace {

constexpr size_t kTextSize = 100 << 20;

// Lower-case words and Cyrillic words (Windows-1251) with "http://" about every 64 KB.
const std::string& SparseText() {
  // Built once, on the first call, and shared by the benchmarks; the fixed seed gives each run the
  // same text.
  static const std::string text = [] {
    std::mt19937 random(1);
    std::string t;
    // The loop overshoots by at most 34 bytes (a 10-letter word, a line end and the 23-byte
    // match), so 64 spare bytes prevent a reallocation.
    t.reserve(kTextSize + 64);
    size_t nextMatch = 65536;
    while (t.size() < kTextSize) {
      const int length = 2 + static_cast<int>(random() % 9);
      const bool cyrillic = random() % 4 == 0;
      for (int i = 0; i < length; ++i) {
        t += cyrillic ? static_cast<char>(0xE0 + random() % 32) : static_cast<char>('a' + random() % 26);
      }
      t += random() % 12 == 0 ? "\r\n" : " ";
      // The threshold moves in fixed steps, so an overshoot does not shift later matches:
      // 104,857,600 / 65,536 gives 1,600 of them.
      if (t.size() >= nextMatch) {
        t += "see HTTP://example.org ";
        nextMatch += 65536;
      }
    }
    return t;
  }();
  return text;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(SparseText().size()));
}

void BM_Memchr(benchmark::State& state) {
  const std::string& text = SparseText();
  for (auto _ : state) {
    // The text holds no '#', so memchr has to scan to the end.
    benchmark::DoNotOptimize(std::memchr(text.data(), '#', text.size()));
  }
  SetBytes(state);
}

void BM_ReplaceAll(benchmark::State& state) {
  const bool ignoreCase = state.range(0) != 0;
  const std::string& text = SparseText();
  // The text has the scheme in capitals, so both finds hit the same places and both cases make the
  // same replacements.
  const textmason::PatternFinder finder(ignoreCase ? "http://" : "HTTP://", ignoreCase);
  std::string out;
  // Each match grows the output by one byte, so 1,600 bytes of the spare 1 MB are enough and no
  // pass reallocates.
  out.reserve(text.size() + (1 << 20));
  for (auto _ : state) {
    out.clear();
    textmason::ReplaceAllInto(out, text, finder, "https://");
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

// Counts what reaches the end of the chain, so that only the rules are timed.
class CountingSink final : public textmason::ByteSink {
 public:
  void Write(std::string_view bytes) override { size_ += bytes.size(); }
  void Finish() override {}
  size_t size_ = 0;
};

void BM_ApplyRules(benchmark::State& state) {
  const int ruleCount = static_cast<int>(state.range(0));
  const bool cyrillic = state.range(1) != 0;
  textmason::ReplaceList list;
  for (int i = 0; i < ruleCount; ++i) {
    // Neither find occurs, as the text holds no digits: these rules add only search work, and the
    // rule added last makes the replacements.
    const std::string find = cyrillic ? std::string("\xEC\xEE\xF1\xEA\xE2\xE0") + char('0' + i % 10)
                                      : "http://" + std::to_string(i);
    list.Rules.push_back({find, "x", "", true});
  }
  list.Rules.push_back({"http://", "https://", "", true});
  textmason::RulePipeline pipeline(list, true);
  const std::string& text = SparseText();
  for (auto _ : state) {
    CountingSink sink;
    textmason::ByteSink& head = pipeline.Start(sink);
    head.Write(text);
    head.Finish();
    benchmark::DoNotOptimize(sink.size_);
  }
  SetBytes(state);
}

}  // namespace

BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The first number leaves out the rule added last: 0, 19 and 1 give pipelines of 1, 20 and 2
// rules.
BENCHMARK(BM_ApplyRules)->Args({0, 0})->Args({19, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
