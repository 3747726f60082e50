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
constexpr size_t kChunk = size_t{512} << 10;
constexpr size_t kChunkCutSearch = size_t{64} << 10;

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
  if (limits.threads > 1 && rules.size() >= limits.parallelFrom) {
    const size_t chunk = limits.chunkSize == RuleRunLimits::kChosen ? kChunk : limits.chunkSize;
    const CutLimits chunkLimits{.blockSize = std::max<size_t>(1, chunk),
                                .cutSearch = std::min(chunk, kChunkCutSearch),
                                .longWithoutCut = false};
    chunks_ = std::make_unique<ParallelChunks>(*rules_, scanning, blockLimits, chunkLimits,
                                               limits.threads, *cutter_, *runner_);
  }
}

PlainRuleRun::~PlainRuleRun() = default;

void PlainRuleRun::Reset() {
  if (chunks_) chunks_->Reset();
  cutter_->Reset();
  runner_->Reset();
}

void PlainRuleRun::Write(std::string_view bytes, std::string& out) {
  if (chunks_) {
    chunks_->Write(bytes, out);
    return;
  }
  cutter_->Write(bytes, [this, &out](std::string_view block) { runner_->Run(block, false, out); });
}

uint64_t PlainRuleRun::Replacements() const {
  return chunks_ ? chunks_->Replacements() : runner_->Replacements();
}

void PlainRuleRun::Finish(std::string& out) {
  if (chunks_) {
    chunks_->Finish(out);
    return;
  }
  const std::string_view rest = cutter_->Rest();
  if (!rest.empty() || runner_->HoldsBytes()) runner_->Run(rest, true, out);
  cutter_->Reset();
}

}  // namespace textmason
