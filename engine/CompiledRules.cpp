#include "engine/CompiledRules.h"

#include <algorithm>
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

}  // namespace

CompiledRules::CompiledRules(const std::vector<PlainRule>& rules, bool ignoreCase)
    : ignoreCase_(ignoreCase) {
  Store(rules);
  GroupByFind();
  BuildAutomaton();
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

// Rules with the same find (the same when compared) share one pattern of the automaton.
void CompiledRules::GroupByFind() {
  const auto less = [this](uint32_t a, uint32_t b) {
    return std::lexicographical_compare(Find(rules_[a]).begin(), Find(rules_[a]).end(),
                                        Find(rules_[b]).begin(), Find(rules_[b]).end(),
                                        [this](char x, char y) {
                                          const auto fold = [this](char c) {
                                            const auto byte = static_cast<uint8_t>(c);
                                            return ignoreCase_ ? UpperCase(byte) : byte;
                                          };
                                          return fold(x) < fold(y);
                                        });
  };
  std::vector<uint32_t> order(rules_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), less);
  uint32_t patterns = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && less(order[i - 1], order[i])) ++patterns;
    rules_[order[i]].pattern = patterns;
  }
  if (!order.empty()) ++patterns;
  ruleStart_.assign(patterns + 1, 0);
  for (const Rule& rule : rules_) ++ruleStart_[rule.pattern + 1];
  std::partial_sum(ruleStart_.begin(), ruleStart_.end(), ruleStart_.begin());
  // Filled in rule order, so that the rules of each pattern come out in order.
  rulesOfPattern_.resize(rules_.size());
  std::vector<uint32_t> filled(ruleStart_.begin(), ruleStart_.end() - 1);
  for (uint32_t r = 0; r < rules_.size(); ++r) rulesOfPattern_[filled[rules_[r].pattern]++] = r;
}

void CompiledRules::BuildAutomaton() {
  const size_t patternCount = ruleStart_.size() - 1;
  std::string folded;  // the automaton takes the finds upper-cased when case is ignored
  std::vector<size_t> offsets(patternCount);
  for (size_t p = 0; p < patternCount; ++p) {
    offsets[p] = folded.size();
    for (char c : Find(rules_[rulesOfPattern_[ruleStart_[p]]])) {
      folded.push_back(ignoreCase_ ? static_cast<char>(UpperCase(static_cast<uint8_t>(c))) : c);
    }
  }
  std::vector<std::string_view> patterns(patternCount);
  patternSizes_.resize(patternCount);
  for (size_t p = 0; p < patternCount; ++p) {
    const size_t end = p + 1 < patternCount ? offsets[p + 1] : folded.size();
    patterns[p] = std::string_view(folded).substr(offsets[p], end - offsets[p]);
    patternSizes_[p] = static_cast<uint32_t>(patterns[p].size());
  }
  automaton_ = std::make_unique<FindAutomaton>(patterns, ignoreCase_);
}

}  // namespace textmason
