#include "engine/CompiledRules.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "engine/PlainRuleRun.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

namespace textmason {
namespace {

uint32_t Narrow(size_t value) {
  if (value > UINT32_MAX) throw Error("The rules' texts are longer than 4 GB together.");
  return static_cast<uint32_t>(value);
}

// The first eight bytes of a text as a number that orders texts as their bytes do, but for those
// that differ only after them (a shorter text counts as followed by zeros).
uint64_t Head(std::string_view text) {
  uint64_t head = 0;
  for (size_t i = 0; i < 8; ++i) {
    head = head << 8 | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  return head;
}

}  // namespace

CompiledRules::CompiledRules(const std::vector<PlainRule>& rules, bool ignoreCase)
    : ignoreCase_(ignoreCase) {
  Store(rules);
  const std::string compared = ComparedTexts();
  BuildAutomaton(GroupByFind(compared));
}

void CompiledRules::Store(const std::vector<PlainRule>& rules) {
  size_t total = 0;
  for (const PlainRule& rule : rules) total += rule.find.size() + rule.replacement.size();
  Narrow(total);
  texts_.reserve(total);
  rules_.resize(rules.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    Rule& rule = rules_[i];
    rule.findOffset = Narrow(texts_.size());
    rule.findSize = Narrow(rules[i].find.size());
    texts_.append(rules[i].find);
    rule.replacementOffset = Narrow(texts_.size());
    rule.replacementSize = Narrow(rules[i].replacement.size());
    texts_.append(rules[i].replacement);
    growth_ = std::max(growth_, rules[i].replacement.size() / rules[i].find.size());
  }
}

// The finds as the automaton compares them: every text of the rules, upper-cased when case is
// ignored, at the offsets of texts_.
std::string CompiledRules::ComparedTexts() const {
  std::string compared = texts_;
  if (ignoreCase_) {
    const std::array<uint8_t, 256>& upper = UpperCaseTable();
    for (char& c : compared) c = static_cast<char>(upper[static_cast<uint8_t>(c)]);
  }
  return compared;
}

// Rules with the same find (the same when compared) share one pattern of the automaton. Patterns
// are numbered in the order of their finds; returns their texts, views of `compared`.
std::vector<std::string_view> CompiledRules::GroupByFind(const std::string& compared) {
  const auto findOf = [this, &compared](uint32_t rule) {
    return std::string_view(compared).substr(rules_[rule].findOffset, rules_[rule].findSize);
  };
  struct Keyed {
    uint64_t head;
    uint32_t rule;
  };
  std::vector<Keyed> order(rules_.size());
  for (uint32_t r = 0; r < rules_.size(); ++r) order[r] = {Head(findOf(r)), r};
  std::sort(order.begin(), order.end(), [&findOf](const Keyed& a, const Keyed& b) {
    return a.head != b.head ? a.head < b.head : findOf(a.rule) < findOf(b.rule);
  });
  std::vector<std::string_view> patterns;
  for (const Keyed& keyed : order) {
    const std::string_view find = findOf(keyed.rule);
    if (patterns.empty() || patterns.back() != find) patterns.push_back(find);
    rules_[keyed.rule].pattern = static_cast<uint32_t>(patterns.size() - 1);
  }
  std::vector<uint32_t> ruleStart(patterns.size() + 1, 0);
  for (const Rule& rule : rules_) ++ruleStart[rule.pattern + 1];
  std::partial_sum(ruleStart.begin(), ruleStart.end(), ruleStart.begin());
  // Filled in rule order, so that the rules of each pattern come out in order.
  rulesOfPattern_.resize(rules_.size());
  std::vector<uint32_t> filled(ruleStart.begin(), ruleStart.end() - 1);
  for (uint32_t r = 0; r < rules_.size(); ++r) rulesOfPattern_[filled[rules_[r].pattern]++] = r;
  patternRules_.resize(patterns.size() + 1);
  for (size_t p = 0; p <= patterns.size(); ++p) {
    patternRules_[p] = {.start = ruleStart[p],
                        .first = p < patterns.size() ? rulesOfPattern_[ruleStart[p]] : 0};
  }
  return patterns;
}

void CompiledRules::BuildAutomaton(const std::vector<std::string_view>& patterns) {
  patternSizes_.resize(patterns.size());
  for (size_t p = 0; p < patterns.size(); ++p) {
    patternSizes_[p] = static_cast<uint32_t>(patterns[p].size());
  }
  automaton_ = std::make_unique<FindAutomaton>(patterns, ignoreCase_);
}

}  // namespace textmason
