#pragma once
// The plain rules of one run, compiled once: their texts in one string, the rules grouped by
// their finds, and one automaton over the distinct finds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FindAutomaton.h"

namespace textmason {

struct PlainRule;

class CompiledRules {
 public:
  struct Rule {
    uint32_t pattern;  // the automaton's pattern of its find
    uint32_t findOffset, findSize;
    uint32_t replacementOffset, replacementSize;
  };

  // Throws Error when the texts are longer than 4 GB together.
  CompiledRules(const std::vector<PlainRule>& rules, bool ignoreCase);

  bool IgnoreCase() const { return ignoreCase_; }
  size_t Count() const { return rules_.size(); }
  const Rule& operator[](size_t rule) const { return rules_[rule]; }
  std::string_view Find(const Rule& rule) const {
    return std::string_view(texts_).substr(rule.findOffset, rule.findSize);
  }
  std::string_view Replacement(const Rule& rule) const {
    return std::string_view(texts_).substr(rule.replacementOffset, rule.replacementSize);
  }
  // How many times longer than its find the longest replacement is, at least 1.
  size_t Growth() const { return growth_; }

  const FindAutomaton& Automaton() const { return *automaton_; }
  size_t Longest() const { return automaton_->Longest(); }
  // The rules whose find is the pattern, in order.
  std::span<const uint32_t> RulesOf(uint32_t pattern) const {
    return std::span<const uint32_t>(rulesOfPattern_)
        .subspan(ruleStart_[pattern], ruleStart_[pattern + 1] - ruleStart_[pattern]);
  }
  // Asks for what RulesOf(pattern) and a rule's record read to be fetched meanwhile: with many
  // rules they are far apart in memory, and fetched together they take little longer than one.
  void PrefetchRulesOf(uint32_t pattern) const { __builtin_prefetch(&ruleStart_[pattern]); }
  void PrefetchRule(size_t rule) const { __builtin_prefetch(&rules_[rule]); }
  // The lengths of the automaton's patterns, by number.
  const std::vector<uint32_t>& PatternSizes() const { return patternSizes_; }

 private:
  void Store(const std::vector<PlainRule>& rules);
  std::string ComparedTexts() const;
  std::vector<std::string_view> GroupByFind(const std::string& compared);
  void BuildAutomaton(const std::vector<std::string_view>& patterns);

  bool ignoreCase_;
  std::string texts_;  // every find and every replacement
  std::vector<Rule> rules_;
  size_t growth_ = 1;
  // The rules of each distinct find, in order: rulesOfPattern_[ruleStart_[p] .. ruleStart_[p + 1]).
  std::vector<uint32_t> ruleStart_, rulesOfPattern_;
  std::vector<uint32_t> patternSizes_;
  std::unique_ptr<FindAutomaton> automaton_;
};

}  // namespace textmason
