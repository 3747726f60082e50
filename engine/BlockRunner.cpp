#include "engine/BlockRunner.h"

#include <algorithm>
#include <span>

#include "platform/CodePage.h"

namespace textmason {
namespace {

// About how many times a replacement in a scanned block looks at each place where a find occurs.
constexpr size_t kLooksAtAPlace = 4;

// The finders of this many first rules are kept once made (some 600 bytes each); later rules make
// theirs for each search, which a list that long rarely needs.
constexpr size_t kKeptFinders = size_t{1} << 16;

bool SameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return UpperCase(static_cast<uint8_t>(x)) == UpperCase(static_cast<uint8_t>(y));
  });
}

}  // namespace

BlockRunner::BlockRunner(const CompiledRules& rules, bool scanning)
    : rules_(rules), automaton_(rules.Automaton()), scanning_(scanning) {
  if (scanning_) {
    scanned_.emplace(automaton_, rules_.PatternSizes());
    pending_.Resize(rules_.Count());
    fromStartAt_.assign(rules_.Count(), 0);
  }
  finders_.resize(std::min(rules_.Count(), kKeptFinders));
}

void BlockRunner::Reset() {
  heldBack_.clear();
  nextHeldBack_.clear();
  text_.Clear();
  textInOut_ = kNowhere;
  if (scanned_) scanned_->Clear();
  replacements_ = 0;
}

void BlockRunner::Run(std::string_view block, bool last, std::string& out) {
  last_ = last;
  heldBackNext_ = 0;
  scannedBlock_ = scanning_;
  if (scanning_) {
    // The scan gives up once searching is sure to cost less, whichever rules are pending.
    pending_.Clear();
    scannedBlock_ = scanned_->Assign(block, rules_.Count() * block.size() / kLooksAtAPlace) &&
                    !SearchingCostsLess(block.size(), PendAppeared(0));
    if (!scannedBlock_) scanned_->Clear();
  }
  if (!scannedBlock_) text_.Borrow(block);
  RefreshEnd();
  const size_t count = rules_.Count();
  for (size_t rule = 0; rule < count; ++rule) {
    // While a find may run across the end of the block every rule is looked at, since each may
    // have to hold bytes back; otherwise only those with something to do.
    if (scannedBlock_ && !endOpen_) {
      rule = pending_.Next(rule, count);
      if (heldBackNext_ < heldBack_.size())
        rule = std::min<size_t>(rule, heldBack_[heldBackNext_].first);
      if (rule == count) break;
    }
    ApplyRule(static_cast<uint32_t>(rule), out);
  }
  if (scannedBlock_) {
    out.append(scanned_->View());
    scanned_->Clear();
  } else if (textInOut_ != kNowhere) {
    out.resize(textInOut_ + text_.Size());  // less what the last rule held back
    text_.Clear();
    textInOut_ = kNowhere;
  } else {
    text_.MoveTo(out);
  }
  heldBack_.swap(nextHeldBack_);
  nextHeldBack_.clear();
}

void BlockRunner::ApplyRule(uint32_t rule, std::string& out) {
  const bool tookHeldBack =
      heldBackNext_ < heldBack_.size() && heldBack_[heldBackNext_].first == rule;
  if (tookHeldBack) TakeUpHeldBack(rule);
  size_t resultEnd = 0;  // the rule leaves the bytes before this as they are to be
  const bool replaced =
      scannedBlock_ ? ReplaceFound(rule, resultEnd) : Replace(rule, resultEnd, out);
  if (replaced || tookHeldBack) RefreshEnd();
  if (endOpen_) HoldBack(rule, resultEnd);
}

// The bytes the rule held back at the end of the last block come first in this one; no rule after
// it has seen them.
void BlockRunner::TakeUpHeldBack(uint32_t rule) {
  const std::string held = std::move(heldBack_[heldBackNext_++].second);
  if (scannedBlock_) {
    scanned_->Prepend(held);
    PendAppeared(rule + 1);
  } else {
    text_.Prepend(held);
  }
}

// For each find that occurs again in the block, its first rule from `firstRule` on is pending: a
// rule replaces every occurrence of its find, so the rules after it have something to do only if
// the find occurs again, which pends the next one. A find that kept occurring all along has its
// next rule pending already. Returns how many rules from `firstRule` on have those finds.
size_t BlockRunner::PendAppeared(size_t firstRule) {
  std::vector<uint32_t>& appeared = scanned_->Appeared();
  for (uint32_t pattern : appeared) rules_.PrefetchRulesOf(pattern);
  size_t rulesOfFinds = 0;
  for (uint32_t pattern : appeared) {
    size_t rulesFromThere = 0;
    const size_t next = rules_.NextRuleOf(pattern, firstRule, rulesFromThere);
    if (next == rules_.Count()) continue;
    pending_.Add(next);
    rules_.PrefetchRule(next);
    __builtin_prefetch(&fromStartAt_[next]);
    rulesOfFinds += rulesFromThere;
  }
  appeared.clear();
  return rulesOfFinds;
}

// A block full of finds (a text of a few letters where the finds are made of them) is run the
// way few rules run: every rule searches it. Keeping the places exact costs each rule that has
// something to do a few looks at every place; searching costs every rule a look at every byte.
bool BlockRunner::SearchingCostsLess(size_t blockSize, size_t pendingRules) const {
  return rules_.Count() * blockSize < pendingRules * scanned_->Occurrences() * kLooksAtAPlace;
}

// Replaces the occurrences of the rule's find that a search from left to right would, at the
// places the block knows. Returns whether anything was replaced.
bool BlockRunner::ReplaceFound(uint32_t rule, size_t& resultEnd) {
  const Rule& r = rules_[rule];
  const std::string_view replacement = rules_.Replacement(r);
  __builtin_prefetch(replacement.data());  // while the places are looked up
  scanned_->Leftmost(r.pattern, hits_);
  if (hits_.empty()) return false;
  scanned_->Replace(hits_, r.findSize, replacement, StatesFromStart(rule));
  replacements_ += hits_.size();
  resultEnd = hits_.back() + (hits_.size() - 1) * r.replacementSize -
              (hits_.size() - 1) * r.findSize + r.replacementSize;
  PendAppeared(rule + 1);
  return true;
}

// The states a replacement reads into from the start state, read when the rule first replaces. Many
// finds begin a word, after a byte that leaves the automaton at its start; there the replacement's
// states are copied rather than read one after the other, each waiting for the last.
std::span<const FindAutomaton::State> BlockRunner::StatesFromStart(uint32_t rule) {
  const std::string_view replacement = rules_.Replacement(rules_[rule]);
  uint32_t& at = fromStartAt_[rule];
  if (at == 0) {
    if (statesFromStart_.size() >= UINT32_MAX - replacement.size()) return {};
    at = static_cast<uint32_t>(statesFromStart_.size() + 1);
    FindAutomaton::State state = FindAutomaton::kStart;
    for (const char c : replacement) {
      state = automaton_.Next(state, static_cast<unsigned char>(c));
      statesFromStart_.push_back(state);
    }
  }
  return std::span<const FindAutomaton::State>(statesFromStart_)
      .subspan(at - 1, replacement.size());
}

const PatternFinder& BlockRunner::FinderOf(uint32_t rule) {
  if (rule >= finders_.size()) {
    return spareFinder_.emplace(rules_.Find(rules_[rule]), rules_.IgnoreCase());
  }
  std::unique_ptr<PatternFinder>& finder = finders_[rule];
  if (!finder) {
    finder = std::make_unique<PatternFinder>(rules_.Find(rules_[rule]), rules_.IgnoreCase());
  }
  return *finder;
}

// Replaces every occurrence of the rule's find, left to right. Returns whether anything was
// replaced. The last rule builds its result straight behind `out`, where the block's result goes,
// and the block's text then stays there.
bool BlockRunner::Replace(uint32_t rule, size_t& resultEnd, std::string& out) {
  const Rule& r = rules_[rule];
  const PatternFinder& finder = FinderOf(rule);
  const std::string_view text = text_.View();
  const size_t m = r.findSize;
  size_t hit = finder.Find(text, 0);
  if (hit == PatternFinder::npos) return false;
  const bool lastRule = rule + 1 == rules_.Count();
  std::string& result = lastRule ? out : rebuilt_;
  if (!lastRule) rebuilt_.clear();
  const size_t start = result.size();
  size_t from = 0;
  for (; hit != PatternFinder::npos; hit = finder.Find(text, hit + m)) {
    result.append(text.substr(from, hit - from));
    result.append(rules_.Replacement(r));
    from = hit + m;
    ++replacements_;
  }
  resultEnd = result.size() - start;
  result.append(text.substr(from));
  if (lastRule) {
    text_.Borrow(std::string_view(out).substr(start));
    textInOut_ = start;
  } else {
    text_.Take(rebuilt_);
  }
  return true;
}

void BlockRunner::HoldBack(uint32_t rule, size_t resultEnd) {
  const std::string_view text = Text();
  const size_t threat = Threat(rules_[rule], text.size() - resultEnd);
  if (threat == 0) return;
  nextHeldBack_.emplace_back(rule, text.substr(text.size() - threat));
  if (scannedBlock_) {
    scanned_->DropBack(threat);
  } else {
    text_.DropBack(threat);
  }
  RefreshEnd();
}

// How many bytes at the end of the text, among the last `available`, begin the rule's find: the
// longest such suffix that is shorter than the find, or 0. The automaton's end state leads through
// every suffix of the text that begins some find, longest first.
size_t BlockRunner::Threat(const Rule& rule, size_t available) const {
  const std::string_view find = rules_.Find(rule);
  const std::string_view text = Text();
  for (FindAutomaton::State s = endState_; s != FindAutomaton::kStart; s = automaton_.Shorter(s)) {
    const size_t depth = automaton_.Depth(s);
    if (depth < find.size() && depth <= available &&
        SameBytes(text.substr(text.size() - depth), find.substr(0, depth), rules_.IgnoreCase())) {
      return depth;
    }
  }
  return 0;
}

void BlockRunner::RefreshEnd() {
  if (scannedBlock_) {
    endState_ = scanned_->EndState();
  } else {
    const std::string_view text = text_.View();
    endState_ = automaton_.Run(text.substr(text.size() - std::min(text.size(), rules_.Longest())));
  }
  endOpen_ = !last_ && !automaton_.Closed(endState_);
}

}  // namespace textmason
