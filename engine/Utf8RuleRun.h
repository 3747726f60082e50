#pragma once
// Consecutive plain rules over UTF-8 text that streams through in pieces, matched by units (see
// Utf8Text.h): the result is exactly that of ReplaceAllUtf8 for each rule in turn on the whole
// text.
//
// The text is cut into blocks where no character is cut, and each block runs through the rules in
// turn, each searching the block's fold for its find. A block keeps its fold through the
// replacements, which edit the text and its fold alike. A rule holds back the bytes at the end of
// a block where an occurrence may begin that the block does not hold whole, and takes them up in
// front of the next block; it also holds back a character cut short at the block's end that the
// rules before it may still complete.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

 private:
  struct Rule {
    Utf8Find find;
    Utf8Replacement replacement;
  };

  void RunBlock(std::string_view block, bool last, std::string& out);
  bool HoldsBytes() const;

  Utf8Folder folder_;
  std::vector<Rule> rules_;
  size_t blockSize_;
  std::string input_;  // the bytes after the last block's end
  FoldedText text_;
  std::vector<std::string> heldBack_;  // by rule
};

}  // namespace textmason
