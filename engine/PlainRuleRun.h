#pragma once
// Consecutive plain rules applied together to a text that streams through in pieces: the result is
// exactly that of ReplaceAll for each rule in turn on the whole text, at a cost that grows with
// what the rules find rather than with their number.
//
// The text is cut into blocks, and each block runs through the rules in turn. A few rules each
// search the block, as a single rule would. Many rules share one automaton over all their finds:
// a block is scanned once for every place where any find occurs and keeps those places exact
// through each replacement (scanning again only the bytes a replacement changed); a rule whose
// find does not occur is skipped and one that does replaces at the places known, without a search.
// Such blocks are short, so that a replacement moves few places; a block so full of finds that
// keeping their places would cost more than searching is run with every rule searching it.
//
// A block ends where no find can run across the cut, when such a place is close by. When a find
// may still run across the end of a block (a suffix of the block begins it), its rule holds those
// bytes back and takes them up in front of the next block, as a rule streaming on its own would.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textmason {

class BlockCutter;
class BlockRunner;
class CompiledRules;
class ParallelChunks;

// A plain rule with its markers expanded; `find` is not empty.
struct PlainRule {
  std::string find;
  std::string replacement;
};

// How a run cuts its text into blocks and from how many rules it scans for the finds first. The
// defaults suit large files; tests narrow them so that small texts cross many block ends and
// every path is taken.
struct RuleRunLimits {
  static constexpr size_t kChosen = SIZE_MAX;  // the run chooses by how it works

  // 256 KB where every rule searches, 256 bytes where finds are scanned
  size_t blockSize = kChosen;
  // How far past blockSize a cut that no find runs across is sought: 4 KB where every rule
  // searches, 256 KB where finds are scanned. Without one, a block where every rule searches ends
  // at blockSize, and one whose finds are scanned at the end of the search, since every rule has
  // a look at a block's end that a find may run across.
  size_t cutSearch = kChosen;
  size_t scanFrom = 32;  // rules; fewer rules all search every block, which costs them less
  // With more than one thread, a text runs in order while the rules' cost is measured on each
  // measureBytes (1 MB) of it, up to the first after measureFrom (4 MB, which also pay for the
  // first touch of the buffers, so that only rules of many times the limit count there). If the
  // rules took parallelCost nanoseconds a byte or more, the rest of the text runs in chunks on
  // that many threads at once (ParallelChunks); a chunk is from half of chunkSize (256 KB) to
  // chunkSize and a piece more. Cheaper rules run faster in order than the copies and hand-overs
  // of chunks allow.
  size_t threads = 1;
  size_t measureFrom = kChosen;
  size_t measureBytes = kChosen;
  double parallelCost = 1.25;
  size_t chunkSize = kChosen;
};

class PlainRuleRun {
 public:
  PlainRuleRun(const std::vector<PlainRule>& rules, bool ignoreCase, RuleRunLimits limits = {});
  PlainRuleRun(const PlainRuleRun&) = delete;
  PlainRuleRun& operator=(const PlainRuleRun&) = delete;
  ~PlainRuleRun();

  // Forgets any text of an unfinished run (after an error).
  void Reset();
  // Takes the next piece of the text and appends to `out` whatever part of the result is ready.
  void Write(std::string_view bytes, std::string& out);
  // Ends the text: appends the rest of the result to `out`.
  void Finish(std::string& out);
  // How many occurrences the rules replaced since the run was made or last Reset.
  uint64_t Replacements() const;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Mode { kInOrder, kMeasuring, kInChunks };

  void Measure(size_t bytes, Clock::duration took);

  std::unique_ptr<CompiledRules> rules_;
  std::unique_ptr<BlockCutter> cutter_;
  std::unique_ptr<BlockRunner> runner_;
  std::unique_ptr<ParallelChunks> chunks_;  // with more than one thread
  size_t measureFrom_ = 0;
  size_t measureBytes_ = 0;
  double parallelCost_ = 0;
  Mode mode_ = Mode::kInOrder;
  size_t ranBytes_ = 0;
  size_t measuredBytes_ = 0;
  Clock::duration measuredTime_{};
  uint64_t replacedInOrder_ = 0;  // by the rules before the text went on in chunks
};

}  // namespace textmason
