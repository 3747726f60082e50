#include "engine/Utf8RuleRun.h"

#include <algorithm>

namespace textmason {

Utf8RuleRun::Utf8RuleRun(const std::vector<PlainRule>& rules, CaseRule caseRule,
                         size_t blockSize)
    : folder_(caseRule), blockSize_(std::max<size_t>(blockSize, 4)), text_(folder_) {
  rules_.reserve(rules.size());
  for (const PlainRule& rule : rules) {
    rules_.push_back({Utf8Find(rule.find, folder_), Utf8Replacement(rule.replacement, folder_)});
  }
  heldBack_.resize(rules_.size());
}

Utf8RuleRun::~Utf8RuleRun() = default;

void Utf8RuleRun::Reset() {
  input_.clear();
  text_.Clear();
  for (std::string& held : heldBack_) held.clear();
}

// Blocks end where no character is cut (at most three bytes before the block size).
void Utf8RuleRun::Write(std::string_view bytes, std::string& out) {
  std::string_view rest = bytes;
  const bool joined = !input_.empty();
  if (joined) {
    input_.append(bytes);
    rest = input_;
  }
  size_t ran = 0;
  while (rest.size() - ran >= blockSize_) {
    const size_t cut = FinalEnd(rest.substr(ran), blockSize_);
    RunBlock(rest.substr(ran, cut), false, out);
    ran += cut;
  }
  if (joined) {
    input_.erase(0, ran);
  } else {
    input_.assign(rest.substr(ran));
  }
}

void Utf8RuleRun::Finish(std::string& out) {
  if (!input_.empty() || HoldsBytes()) RunBlock(input_, true, out);
  input_.clear();
}

bool Utf8RuleRun::HoldsBytes() const {
  return std::any_of(heldBack_.begin(), heldBack_.end(),
                     [](const std::string& held) { return !held.empty(); });
}

// Each rule replaces the occurrences that begin before the first place where the rest of the block
// could begin one that goes on into the next block, and holds back the bytes from there on. A
// character cut short at the block's end is held back too: the rules before may complete it.
void Utf8RuleRun::RunBlock(std::string_view block, bool last, std::string& out) {
  text_.Assign(block);
  for (size_t r = 0; r < rules_.size(); ++r) {
    const Rule& rule = rules_[r];
    std::string& held = heldBack_[r];
    if (!held.empty()) {
      text_.Prepend(held);
      held.clear();
    }
    const std::string_view text = text_.Text();
    size_t keep = text.size();
    if (!last) {
      const size_t end = FinalEnd(text, text.size());
      const size_t longest = rule.find.LongestMatch();
      size_t limit = end >= longest ? end - longest + 1 : 0;
      while (!IsUnitStart(text, limit)) --limit;
      keep = text_.PartialFrom(rule.find, limit, end);
    }
    text_.Replace(rule.find, rule.replacement, keep);
    if (!last && keep < text_.Text().size()) {
      held.assign(text_.Text().substr(keep));
      text_.DropBack(keep);
    }
  }
  out.append(text_.Text());
  text_.Clear();
}

}  // namespace textmason
