/*
 * Keeps rule numbers as bits and marks the nonzero words in a second level, which lets Next pass
 * over up to 64 empty words per step; Resize must precede Add, which checks no bounds.
 */
#include "engine/RuleSet.h"

#include <algorithm>
#include <bit>

namespace textmason {

void RuleSet::Resize(size_t count) {
  words_.assign(count / 64 + 1, 0);
  used_.assign(words_.size() / 64 + 1, 0);
  usedWords_.clear();
}

void RuleSet::Add(size_t rule) {
  const size_t word = rule / 64;
  // Tested before the bit is set, so each word is listed once.
  if (words_[word] == 0) usedWords_.push_back(word);
  words_[word] |= uint64_t{1} << (rule % 64);
  used_[word / 64] |= uint64_t{1} << (word % 64);
}

size_t RuleSet::Next(size_t rule, size_t end) const {
  size_t word = rule / 64;
  if (word >= words_.size()) return end;
  // Masks off lower rules: for rule 70, bits 0 to 5 of word 1.
  const uint64_t rest = words_[word] & (~uint64_t{0} << (rule % 64));
  if (rest != 0) return std::min(end, word * 64 + static_cast<size_t>(std::countr_zero(rest)));
  ++word;
  size_t group = word / 64;
  if (group >= used_.size()) return end;
  uint64_t used = used_[group] & (~uint64_t{0} << (word % 64));
  while (used == 0) {
    if (++group >= used_.size()) return end;
    used = used_[group];
  }
  word = group * 64 + static_cast<size_t>(std::countr_zero(used));
  return std::min(end, word * 64 + static_cast<size_t>(std::countr_zero(words_[word])));
}

void RuleSet::Clear() {
  for (const size_t word : usedWords_) {
    words_[word] = 0;
    // May drop the whole group, since every word marked there is listed and zeroed too.
    used_[word / 64] = 0;
  }
  usedWords_.clear();
}

}  // namespace textmason
