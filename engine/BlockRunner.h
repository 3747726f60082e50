#pragma once
// Runs one block of a text through the rules in turn (see PlainRuleRun).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/BlockText.h"
#include "engine/CompiledRules.h"
#include "engine/PatternFinder.h"
#include "engine/RuleSet.h"
#include "engine/ScannedText.h"

namespace textmason {

class BlockRunner {
 public:
  // The bytes each rule holds back for the next block, by rule, in the order of the rules.
  using HeldBack = std::vector<std::pair<uint32_t, std::string>>;

  // With `scanning`, the finds are looked for first and rules without one are skipped.
  BlockRunner(const CompiledRules& rules, bool scanning);

  // Forgets what rules held back of an unfinished text (after an error).
  void Reset();
  // Runs the block through every rule and appends its result to `out`, but for the bytes that a
  // rule holds back for the next block when a find may run across the end of this one (unless
  // it is the `last`).
  void Run(std::string_view block, bool last, std::string& out);
  // Runs the bytes after a text's last cut: as its end when `last` (if only to give up what the
  // rules hold back), else as a block that a later text goes on from.
  void RunRest(std::string_view rest, bool last, std::string& out) {
    if (!rest.empty() || (last && HoldsBytes())) Run(rest, last, out);
  }
  // Whether rules hold bytes back for the next block.
  bool HoldsBytes() const { return !heldBack_.empty(); }
  // What the rules hold back, taken so that another runner can go on with the text from here.
  HeldBack TakeHeldBack() { return std::exchange(heldBack_, {}); }
  // Goes on with a text after bytes that another runner's rules held back (TakeHeldBack).
  void GiveHeldBack(HeldBack held) { heldBack_ = std::move(held); }
  // How many occurrences the rules replaced since the last Reset.
  uint64_t Replacements() const { return replacements_; }

 private:
  using Rule = CompiledRules::Rule;

  std::string_view Text() const { return scannedBlock_ ? scanned_->View() : text_.View(); }
  void ApplyRule(uint32_t rule, std::string& out);
  void TakeUpHeldBack(uint32_t rule);
  size_t PendAppeared(size_t firstRule);
  bool SearchingCostsLess(size_t blockSize, size_t pendingRules) const;
  bool ReplaceFound(uint32_t rule, size_t& resultEnd);
  std::span<const FindAutomaton::State> StatesFromStart(uint32_t rule);
  const PatternFinder& FinderOf(uint32_t rule);
  bool Replace(uint32_t rule, size_t& resultEnd, std::string& out);
  void HoldBack(uint32_t rule, size_t resultEnd);
  size_t Threat(const Rule& rule, size_t available) const;
  void RefreshEnd();

  const CompiledRules& rules_;
  const FindAutomaton& automaton_;
  const bool scanning_;
  // Made when a rule first searches and kept, for the first rules of a long list.
  std::vector<std::unique_ptr<PatternFinder>> finders_;
  std::optional<PatternFinder> spareFinder_;

  // What rules held back at the end of the last block, by rule, and at the end of this one.
  HeldBack heldBack_, nextHeldBack_;
  size_t heldBackNext_ = 0;

  // The block being run: its text as the rules so far have left it, in text_ where rules search
  // and in scanned_ where finds are scanned.
  BlockText text_;
  static constexpr size_t kNowhere = SIZE_MAX;
  size_t textInOut_ = kNowhere;  // where text_ begins in `out` once the last rule built it there
  std::string rebuilt_;
  std::optional<ScannedText> scanned_;
  bool scannedBlock_ = false;  // the block is in scanned_, not in text_
  RuleSet pending_;            // rules whose find may occur in scanned_
  std::vector<uint32_t> hits_;
  // The automaton's states after each byte of a rule's replacement read from its start state, for
  // the rules that have replaced something: from statesFromStart_[fromStartAt_[rule] - 1] on (0
  // while not yet read).
  std::vector<uint32_t> fromStartAt_;
  std::vector<FindAutomaton::State> statesFromStart_;
  bool last_ = false;  // the block ends the text
  FindAutomaton::State endState_ = FindAutomaton::kStart;
  bool endOpen_ = false;  // a find may run across the end of the block
  uint64_t replacements_ = 0;
};

}  // namespace textmason
