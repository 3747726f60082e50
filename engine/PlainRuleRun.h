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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/FindAutomaton.h"
#include "engine/PatternFinder.h"
#include "engine/ScannedText.h"

namespace textmason {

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
};

class PlainRuleRun {
 public:
  PlainRuleRun(const std::vector<PlainRule>& rules, bool ignoreCase, RuleRunLimits limits = {});

  // Forgets any text of an unfinished run (after an error).
  void Reset();
  // Takes the next piece of the text and appends to `out` whatever part of the result is ready.
  void Write(std::string_view bytes, std::string& out);
  // Ends the text: appends the rest of the result to `out`.
  void Finish(std::string& out);

 private:
  struct Rule {
    uint32_t pattern;
    uint32_t findOffset, findSize;
    uint32_t replacementOffset, replacementSize;
  };

  // A set of rule numbers that finds its next member after a given one in a few steps, and that
  // is emptied at the cost of what it holds.
  class RuleSet {
   public:
    void Resize(size_t count);
    void Add(size_t rule);
    // The first rule at or after `rule` in the set, or `end`.
    size_t Next(size_t rule, size_t end) const;
    void Clear();

   private:
    std::vector<uint64_t> words_;
    std::vector<uint64_t> used_;  // bit w is set when words_[w] is not 0
  };

  // A text that grows at its front as cheaply as at its back: it keeps room before its first
  // byte, so that bytes put in front of a block cost as much as they are long, not as long as the
  // block. It starts as a view of bytes it does not own, copied only when it changes.
  class Block {
   public:
    std::string_view View() const {
      return owned_ ? std::string_view(buffer_).substr(begin_) : borrowed_;
    }
    size_t Size() const { return View().size(); }
    // The bytes must stay as they are until the block changes or is cleared.
    void Borrow(std::string_view bytes) {
      borrowed_ = bytes;
      owned_ = false;
    }
    void Prepend(std::string_view bytes);
    // Becomes `bytes`, which is left with the old buffer.
    void Take(std::string& bytes) {
      buffer_.swap(bytes);
      begin_ = 0;
      owned_ = true;
    }
    void DropBack(size_t count);
    // Appends the text to `out` and clears the block; an empty `out` takes the buffer instead,
    // unless its own is larger.
    void MoveTo(std::string& out);
    void Clear() { Borrow({}); }

   private:
    std::string buffer_, spare_;
    size_t begin_ = 0;  // an owned text is buffer_[begin_ ..]
    std::string_view borrowed_;
    bool owned_ = false;
  };

  std::string_view Find(const Rule& rule) const {
    return std::string_view(texts_).substr(rule.findOffset, rule.findSize);
  }
  std::string_view Replacement(const Rule& rule) const {
    return std::string_view(texts_).substr(rule.replacementOffset, rule.replacementSize);
  }

  void CompileRules(const std::vector<PlainRule>& rules);
  void GroupByFind();
  void BuildAutomaton();
  static constexpr size_t kNoCut = SIZE_MAX;
  // A text shorter than this is kept for the next piece rather than run as a block of its own.
  size_t MinBlock() const { return std::max<size_t>(1, limits_.blockSize / 2); }
  size_t RunBlocks(std::string_view text, std::string& out);
  void DropWhatHasRun();
  size_t NextCut(std::string_view text) const;
  size_t ChooseCut(std::string_view text) const;
  size_t FirstCut(std::string_view text) const;
  size_t LastCut(std::string_view text) const;
  size_t CutAfterLeftover(std::string_view piece) const;
  void RunBlock(std::string_view block, bool last, std::string& out);
  std::string_view Text() const { return scannedBlock_ ? scanned_->View() : text_.View(); }
  void ApplyRule(uint32_t rule, std::string& out);
  void TakeUpHeldBack(uint32_t rule);
  size_t PendAppeared(size_t firstRule);
  bool SearchingCostsLess(size_t blockSize, size_t pendingRules) const;
  bool ReplaceFound(uint32_t rule, size_t& resultEnd);
  const PatternFinder& FinderOf(uint32_t rule);
  bool Replace(uint32_t rule, size_t& resultEnd, std::string& out);
  void HoldBack(uint32_t rule, size_t resultEnd);
  size_t Threat(const Rule& rule, size_t available) const;
  void RefreshEnd();

  bool ignoreCase_;
  RuleRunLimits limits_;
  bool scanning_;      // the finds are looked for first and rules without one are skipped
  std::string texts_;  // every find and every replacement
  std::vector<Rule> rules_;
  // The rules of each distinct find, in order: rulesOfPattern_[ruleStart_[p] .. ruleStart_[p + 1]).
  std::vector<uint32_t> ruleStart_, rulesOfPattern_;
  std::vector<uint32_t> patternSizes_;  // of the automaton's patterns, by number
  std::unique_ptr<FindAutomaton> automaton_;
  // Made when a rule first searches, where few rules run; where many do, made for each search.
  std::vector<std::unique_ptr<PatternFinder>> finders_;
  std::optional<PatternFinder> spareFinder_;
  size_t longest_ = 0;

  // The stream: input not yet run, and what rules held back at the end of the last block, by rule.
  std::string input_;
  size_t inputBegin_ = 0;
  std::vector<std::pair<uint32_t, std::string>> heldBack_, nextHeldBack_;
  size_t heldBackNext_ = 0;

  // The block being run: its text as the rules so far have left it, in text_ where rules search
  // and in scanned_ where finds are scanned.
  Block text_;
  static constexpr size_t kNowhere = SIZE_MAX;
  size_t textInOut_ =
      kNowhere;  // where text_ begins in `out` once the last rule has built it there
  std::string rebuilt_;
  std::optional<ScannedText> scanned_;
  bool scannedBlock_ = false;  // the block is in scanned_, not in text_
  RuleSet pending_;            // rules whose find may occur in scanned_
  std::vector<uint32_t> hits_;
  bool last_ = false;  // the block ends the text
  FindAutomaton::State endState_ = FindAutomaton::kStart;
  bool endOpen_ = false;  // a find may run across the end of the block
};

}  // namespace textmason
