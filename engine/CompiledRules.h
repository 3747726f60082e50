#pragma once
// The plain rules of one run, compiled once: their texts in one string, the rules grouped by
// their finds, and one automaton over the distinct finds.

#include <algorithm>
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
  // The first rule from `firstRule` on whose find is the pattern, or Count() if there is none;
  // `rulesFromThere` is set to how many of the pattern's rules there are from there on.
  size_t NextRuleOf(uint32_t pattern, size_t firstRule, size_t& rulesFromThere) const {
    const uint32_t start = patternRules_[pattern].start;
    const uint32_t end = patternRules_[pattern + 1].start;
    if (patternRules_[pattern].first >= firstRule) {
      rulesFromThere = end - start;
      return patternRules_[pattern].first;
    }
    const auto rules =
        std::span<const uint32_t>(rulesOfPattern_).subspan(start + 1, end - start - 1);
    const auto next = std::lower_bound(rules.begin(), rules.end(), firstRule);
    rulesFromThere = static_cast<size_t>(rules.end() - next);
    return next == rules.end() ? rules_.size() : *next;
  }
  // Asks for what NextRuleOf(pattern) and a rule's record read to be fetched meanwhile: with many
  // rules they are far apart in memory, and fetched together they take little longer than one.
  void PrefetchRulesOf(uint32_t pattern) const { __builtin_prefetch(&patternRules_[pattern]); }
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
  // The rules of each distinct find, in order: rulesOfPattern_[start .. next start) from the
  // pattern's entry, which also holds the first of them, so that a find with one rule (the usual
  // case) is answered from the entry alone. One more entry ends the last pattern's rules.
  struct PatternRules {
    uint32_t start;
    uint32_t first;
  };
  std::vector<PatternRules> patternRules_;
  std::vector<uint32_t> rulesOfPattern_;
  std::vector<uint32_t> patternSizes_;
  std::unique_ptr<FindAutomaton> automaton_;
};

}  // namespace textmason
