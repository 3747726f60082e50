#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace textmason {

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
  std::vector<uint64_t> used_;     // bit w is set when words_[w] is not 0
  std::vector<size_t> usedWords_;  // the w whose bit is set, for Clear
};

}  // namespace textmason
