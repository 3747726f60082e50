#include "engine/PlainRuleRun.h"

#include <algorithm>

#include "engine/BlockCutter.h"
#include "engine/BlockRunner.h"
#include "engine/CompiledRules.h"
#include "engine/ParallelChunks.h"

namespace textmason {
namespace {

// Blocks where every rule searches are long, so that a search costs little beyond its bytes;
// blocks whose finds are scanned for are short, so that a replacement moves few places.
constexpr size_t kSearchedBlock = size_t{256} << 10;
constexpr size_t kScannedBlock = 256;
constexpr size_t kSearchedCutSearch = size_t{4} << 10;
constexpr size_t kScannedCutSearch = size_t{256} << 10;
// Chunks are long enough that handing one to a thread costs little beside running it, and short
// enough that the few at work at once stay in the processors' caches.
constexpr size_t kChunk = size_t{256} << 10;
constexpr size_t kChunkCutSearch = size_t{64} << 10;
constexpr size_t kMeasureFrom = size_t{4} << 20;
constexpr size_t kMeasureBytes = size_t{1} << 20;
// The first megabytes also pay for the first touch of the buffers, which makes cheap rules seem to
// cost a few nanoseconds a byte; rules that cost this many times the limit there go on in chunks
// at once.
constexpr double kSurelyCostly = 8;

// A replacement this many times longer than its find no longer shrinks the blocks further.
constexpr size_t kMaxGrowth = 4096;

// The limits a run cuts its text by. A block grows with a replacement longer than its find; the
// blocks are made smaller by as much, so that a block's text stays about as large as the limit.
CutLimits ChooseCutLimits(RuleRunLimits limits, bool scanning, size_t growth) {
  if (limits.blockSize == RuleRunLimits::kChosen) {
    limits.blockSize = scanning ? kScannedBlock : kSearchedBlock;
  }
  if (limits.cutSearch == RuleRunLimits::kChosen) {
    limits.cutSearch = scanning ? kScannedCutSearch : kSearchedCutSearch;
  }
  return {.blockSize = std::max<size_t>(1, limits.blockSize / std::min(growth, kMaxGrowth)),
          .cutSearch = limits.cutSearch,
          .longWithoutCut = scanning};
}

}  // namespace

PlainRuleRun::PlainRuleRun(const std::vector<PlainRule>& rules, bool ignoreCase,
                           RuleRunLimits limits)
    : rules_(std::make_unique<CompiledRules>(rules, ignoreCase)) {
  const bool scanning = rules.size() >= limits.scanFrom;
  const CutLimits blockLimits = ChooseCutLimits(limits, scanning, rules_->Growth());
  cutter_ = std::make_unique<BlockCutter>(rules_->Automaton(), blockLimits);
  runner_ = std::make_unique<BlockRunner>(*rules_, scanning);
  if (limits.threads > 1) {
    const size_t chunk = limits.chunkSize == RuleRunLimits::kChosen ? kChunk : limits.chunkSize;
    const CutLimits chunkLimits{.blockSize = std::max<size_t>(1, chunk),
                                .cutSearch = std::min(chunk, kChunkCutSearch),
                                .longWithoutCut = false};
    chunks_ = std::make_unique<ParallelChunks>(*rules_, scanning, blockLimits, chunkLimits,
                                               limits.threads, *cutter_, *runner_);
    measureFrom_ =
        limits.measureFrom == RuleRunLimits::kChosen ? kMeasureFrom : limits.measureFrom;
    measureBytes_ =
        limits.measureBytes == RuleRunLimits::kChosen ? kMeasureBytes : limits.measureBytes;
    parallelCost_ = limits.parallelCost;
    mode_ = Mode::kMeasuring;
  }
}

PlainRuleRun::~PlainRuleRun() = default;

void PlainRuleRun::Reset() {
  if (chunks_) chunks_->Reset();
  cutter_->Reset();
  runner_->Reset();
  mode_ = chunks_ ? Mode::kMeasuring : Mode::kInOrder;
  ranBytes_ = 0;
  measuredBytes_ = 0;
  measuredTime_ = {};
}

// While the rules' cost is measured, a long piece runs a quarter of the measured length at a time,
// so that the rest of it can go on in chunks.
void PlainRuleRun::Write(std::string_view bytes, std::string& out) {
  const auto runInOrder = [this, &out](std::string_view text) {
    cutter_->Write(text, [this, &out](std::string_view block) { runner_->Run(block, false, out); });
  };
  while (mode_ == Mode::kMeasuring && !bytes.empty()) {
    const std::string_view part = bytes.substr(0, std::max<size_t>(1, measureBytes_ / 4));
    bytes.remove_prefix(part.size());
    const Clock::time_point start = Clock::now();
    runInOrder(part);
    Measure(part.size(), Clock::now() - start);
  }
  if (bytes.empty()) return;
  if (mode_ == Mode::kInChunks) {
    chunks_->Write(bytes, out);
  } else {
    runInOrder(bytes);
  }
}

// The cost is measured on every stretch of measureBytes. Once a stretch shows that the rules cost
// enough (surely so, before measureFrom), the rest of the text goes on in chunks: from the bytes
// after the last block that ran, after what its rules held back.
void PlainRuleRun::Measure(size_t bytes, Clock::duration took) {
  ranBytes_ += bytes;
  measuredBytes_ += bytes;
  measuredTime_ += took;
  if (measuredBytes_ < measureBytes_) return;
  const double cost = std::chrono::duration<double, std::nano>(measuredTime_).count() /
                      static_cast<double>(std::max<size_t>(1, measuredBytes_));
  const bool warm = ranBytes_ > measureFrom_;
  measuredBytes_ = 0;
  measuredTime_ = {};
  if (cost < parallelCost_ * (warm ? 1 : kSurelyCostly)) {
    if (warm) mode_ = Mode::kInOrder;
    return;
  }
  if (!chunks_->StartThreads()) {
    mode_ = Mode::kInOrder;
    return;
  }
  replacedInOrder_ = runner_->Replacements();
  chunks_->TakeOver(runner_->TakeHeldBack(), cutter_->Rest());
  cutter_->Reset();
  mode_ = Mode::kInChunks;
}

uint64_t PlainRuleRun::Replacements() const {
  if (mode_ == Mode::kInChunks) return replacedInOrder_ + chunks_->Replacements();
  return runner_->Replacements();
}

void PlainRuleRun::Finish(std::string& out) {
  if (mode_ == Mode::kInChunks) {
    chunks_->Finish(out);
    return;
  }
  runner_->RunRest(cutter_->Rest(), true, out);
  cutter_->Reset();
}

}  // namespace textmason
