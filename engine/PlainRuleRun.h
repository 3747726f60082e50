#pragma once
// Consecutive plain rules applied together to a text that streams through in pieces: the result is
// exactly that of ReplaceAll for each rule in turn on the whole text, at a cost that grows with
// what the rules find rather than with their number.
//
// The text is cut into blocks. One scan of a block with an automaton over all the finds tells
// which finds occur in it; the rules then run in order over the block, and a rule whose find does
// not occur is skipped. When a rule replaces, only the bytes around each replacement can hold an
// occurrence that was not there before, so only they are scanned again, for the rules after it.
// A rule that runs searches the whole block, as a single rule would.
//
// A block ends where no find can run across the cut, when such a place is close by. When a find
// may still run across the end of a block (a suffix of the block begins it), its rule holds those
// bytes back and takes them up in front of the next block, as a rule streaming on its own would.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/FindAutomaton.h"
#include "engine/PatternFinder.h"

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
  size_t blockSize = size_t{256} << 10;
  size_t cutSearch = size_t{4} << 10;  // how far past blockSize a cut no find runs across is sought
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

  // A set of rule numbers.
  class RuleSet {
   public:
    void Resize(size_t count) { words_.assign(count / 64 + 1, 0); }
    void Clear() { std::fill(words_.begin(), words_.end(), 0); }
    void Add(size_t rule) { words_[rule / 64] |= uint64_t{1} << (rule % 64); }
    bool Has(size_t rule) const { return (words_[rule / 64] >> (rule % 64)) & 1; }
    // The first rule at or after `rule` in the set, or `end`.
    size_t Next(size_t rule, size_t end) const;

   private:
    std::vector<uint64_t> words_;
  };

  // A text that grows at its front as cheaply as at its back: it keeps room before its first
  // byte, so that bytes put in front of a block or a rule's changes near its start cost as much
  // as they are long, not as long as the block.
  class Block {
   public:
    std::string_view View() const { return std::string_view(buffer_).substr(begin_); }
    size_t Size() const { return buffer_.size() - begin_; }
    void Assign(std::string_view bytes);
    void Prepend(std::string_view bytes);
    // Becomes `bytes`, which is left with the old buffer.
    void Take(std::string& bytes) {
      buffer_.swap(bytes);
      begin_ = 0;
    }
    void DropFront(size_t count) { begin_ += count; }
    void DropBack(size_t count) { buffer_.resize(buffer_.size() - count); }
    void Clear() { Assign({}); }

   private:
    std::string buffer_, spare_;
    size_t begin_ = 0;  // the text is buffer_[begin_ ..]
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
  size_t ChooseCut(std::string_view text) const;
  void RunBlock(std::string_view block, bool last, std::string& out);
  void MarkFoundRules(size_t begin, size_t end, size_t firstRule);
  void MarkAroundReplacements(size_t replacementSize, size_t firstRule);
  void MarkLaterRules(uint32_t pattern, size_t firstRule);
  void ApplyRule(uint32_t rule);
  size_t TakeUpHeldBack(uint32_t rule);
  const PatternFinder& FinderOf(uint32_t rule);
  bool Replace(uint32_t rule, size_t searchEnd, size_t& resultEnd);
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
  std::unique_ptr<FindAutomaton> automaton_;
  // The searches of the rules that have searched, kept up to a number.
  std::vector<std::unique_ptr<PatternFinder>> finders_;
  size_t finderCount_ = 0;
  std::optional<PatternFinder> spareFinder_;
  size_t longest_ = 0;

  // The stream: input not yet run, and what rules held back at the end of the last block, by rule.
  std::string input_;
  size_t inputBegin_ = 0;
  std::vector<std::pair<uint32_t, std::string>> heldBack_, nextHeldBack_;
  size_t heldBackNext_ = 0;

  // The block being run: its text as the rules so far have left it.
  Block text_;
  std::string rebuilt_;
  RuleSet marked_;     // rules whose find may occur in text_
  bool last_ = false;  // the block ends the text
  FindAutomaton::State endState_ = FindAutomaton::kStart;
  bool endOpen_ = false;            // a find may run across the end of the block
  std::vector<uint32_t> replaced_;  // where each replacement of the last rule begins in text_
};

}  // namespace textmason
