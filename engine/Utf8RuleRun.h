#pragma once
// Consecutive plain rules over UTF-8 text that streams through in pieces, matched by units (see
// Utf8Text.h): the result is exactly that of ReplaceAllUtf8 for each rule in turn on the whole
// text.
//
// The text is cut into blocks where no character is cut, and each block runs through the rules in
// turn, each searching the block for its find (Utf8Matcher). A rule holds back the bytes at the
// end of a block where an occurrence may begin that the block does not hold whole, and takes them
// up in front of the next block; it also holds back a character cut short at the block's end,
// which the rules before it may still complete.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BlockText.h"
#include "engine/PlainRuleRun.h"
#include "engine/Utf8Search.h"
#include "engine/Utf8Text.h"

namespace textmason {

class Utf8RuleRun {
 public:
  // `blockSize` is how much text a block takes; tests make it small so that every path is taken.
  Utf8RuleRun(const std::vector<PlainRule>& rules, CaseRule caseRule,
              size_t blockSize = size_t{256} << 10);
  Utf8RuleRun(const Utf8RuleRun&) = delete;
  Utf8RuleRun& operator=(const Utf8RuleRun&) = delete;
  ~Utf8RuleRun();

  // Forgets any text of an unfinished run (after an error).
  void Reset();
  // Takes the next piece of the text and appends to `out` whatever part of the result is ready.
  void Write(std::string_view bytes, std::string& out);
  // Ends the text: appends the rest of the result to `out`.
  void Finish(std::string& out);
  // The occurrences replaced since the last Reset(), by all the rules.
  uint64_t Replacements() const { return replacements_; }

 private:
  struct Rule {
    Utf8Matcher find;
    std::string replacement;
    std::vector<uint32_t> oddPairs;             // its find's, as indices into oddPairs_
    std::vector<uint32_t> oddPairsReplacement;  // those its replacement holds
  };

  void RunBlock(std::string_view block, bool last, std::string& out);
  size_t Keep(const Rule& rule, std::string_view text) const;
  size_t ReplaceIn(const Rule& rule, std::string_view text, size_t keep);
  bool HoldsBytes() const;
  void CollectOddPairs();
  void NoteOddPairs(std::string_view text, size_t from, size_t to);
  void NoteOddPairAt(std::string_view text, size_t lead);
  bool MayHoldOddForms(const Rule& rule) const;

  Utf8Folder folder_;
  std::vector<Rule> rules_;
  size_t blockSize_;
  std::string input_;  // the bytes after the last block's end
  BlockText text_;     // the block as the rules so far have left it
  std::string rebuilt_;
  std::vector<std::string> heldBack_;  // by rule
  // The odd pairs of every rule's find (see Utf8Matcher::OddPairs), sorted, their lead bytes, and
  // which of them the block may hold: those its bytes held, and those that replacements and held
  // back bytes may have brought.
  std::vector<uint16_t> oddPairs_;
  std::vector<uint8_t> oddLeads_;
  std::vector<bool> oddPresent_;
  std::vector<size_t> edges_;  // where the last rule's replacements begin and end
  uint64_t replacements_ = 0;
};

}  // namespace textmason
