#include "engine/PlainRuleRun.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>

#include "platform/CodePage.h"
#include "platform/Error.h"

namespace textmason {
namespace {

// Blocks where every rule searches are long, so that a search costs little beyond its bytes;
// blocks whose finds are scanned for are short, so that a replacement moves few places.
constexpr size_t kSearchedBlock = size_t{256} << 10;
constexpr size_t kScannedBlock = 256;
constexpr size_t kSearchedCutSearch = size_t{4} << 10;
constexpr size_t kScannedCutSearch = size_t{256} << 10;

// A text's last cut is looked for first among this many bytes at its end.
constexpr size_t kLastCutWindow = 64;

// About how many times a replacement in a scanned block looks at each place where a find occurs.
constexpr size_t kLooksAtAPlace = 4;

// A replacement this many times longer than its find no longer shrinks the blocks further.
constexpr size_t kMaxGrowth = 4096;

bool SameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return UpperCase(static_cast<uint8_t>(x)) == UpperCase(static_cast<uint8_t>(y));
  });
}

uint32_t Narrow(size_t value) {
  if (value > UINT32_MAX) throw Error("The rules' texts are longer than 4 GB together.");
  return static_cast<uint32_t>(value);
}

}  // namespace

void PlainRuleRun::RuleSet::Resize(size_t count) {
  words_.assign(count / 64 + 1, 0);
  used_.assign(words_.size() / 64 + 1, 0);
}

void PlainRuleRun::RuleSet::Add(size_t rule) {
  const size_t word = rule / 64;
  words_[word] |= uint64_t{1} << (rule % 64);
  used_[word / 64] |= uint64_t{1} << (word % 64);
}

size_t PlainRuleRun::RuleSet::Next(size_t rule, size_t end) const {
  size_t word = rule / 64;
  if (word >= words_.size()) return end;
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

void PlainRuleRun::RuleSet::Clear() {
  for (size_t group = 0; group < used_.size(); ++group) {
    for (uint64_t used = used_[group]; used != 0; used &= used - 1) {
      words_[group * 64 + static_cast<size_t>(std::countr_zero(used))] = 0;
    }
    used_[group] = 0;
  }
}

// Without room enough in front, the text moves back by at least its own length, so that each
// byte is moved a bounded number of times.
void PlainRuleRun::Block::Prepend(std::string_view bytes) {
  if (!owned_ || begin_ < bytes.size()) {
    const std::string_view text = View();
    const size_t room = std::max(bytes.size(), text.size());
    spare_.resize(room);
    spare_.append(text);
    buffer_.swap(spare_);
    spare_.clear();
    begin_ = room;
    owned_ = true;
  }
  begin_ -= bytes.size();
  std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<ptrdiff_t>(begin_));
}

void PlainRuleRun::Block::DropBack(size_t count) {
  if (owned_) {
    buffer_.resize(buffer_.size() - count);
  } else {
    borrowed_.remove_suffix(count);
  }
}

void PlainRuleRun::Block::MoveTo(std::string& out) {
  // A smaller buffer is not taken in exchange: the text that `out` gathers would soon outgrow it.
  if (owned_ && begin_ == 0 && out.empty() && buffer_.capacity() >= out.capacity()) {
    out.swap(buffer_);
  } else {
    out.append(View());
  }
  buffer_.clear();
  Clear();
}

// --- Compiling ---------------------------------------------------------------------------------

PlainRuleRun::PlainRuleRun(const std::vector<PlainRule>& rules, bool ignoreCase,
                           RuleRunLimits limits)
    : ignoreCase_(ignoreCase), limits_(limits), scanning_(rules.size() >= limits.scanFrom) {
  if (limits_.blockSize == RuleRunLimits::kChosen) {
    limits_.blockSize = scanning_ ? kScannedBlock : kSearchedBlock;
  }
  if (limits_.cutSearch == RuleRunLimits::kChosen) {
    limits_.cutSearch = scanning_ ? kScannedCutSearch : kSearchedCutSearch;
  }
  CompileRules(rules);
  GroupByFind();
  BuildAutomaton();
  if (scanning_) {
    scanned_.emplace(*automaton_, patternSizes_);
    pending_.Resize(rules_.size());
  } else {
    finders_.resize(rules_.size());
  }
}

void PlainRuleRun::CompileRules(const std::vector<PlainRule>& rules) {
  size_t total = 0;
  for (const PlainRule& rule : rules) total += rule.find.size() + rule.replacement.size();
  Narrow(total);
  texts_.reserve(total);
  rules_.resize(rules.size());
  // A block grows with a replacement longer than its find; the blocks are made smaller by as
  // much, so that a block's text stays about as large as the limit.
  size_t growth = 1;
  for (size_t i = 0; i < rules.size(); ++i) {
    Rule& rule = rules_[i];
    rule.findOffset = Narrow(texts_.size());
    rule.findSize = Narrow(rules[i].find.size());
    texts_.append(rules[i].find);
    rule.replacementOffset = Narrow(texts_.size());
    rule.replacementSize = Narrow(rules[i].replacement.size());
    texts_.append(rules[i].replacement);
    growth = std::max(growth, rules[i].replacement.size() / rules[i].find.size());
  }
  limits_.blockSize = std::max<size_t>(1, limits_.blockSize / std::min(growth, kMaxGrowth));
}

// Rules with the same find (the same when compared) share one pattern of the automaton.
void PlainRuleRun::GroupByFind() {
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

void PlainRuleRun::BuildAutomaton() {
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
  longest_ = automaton_->Longest();
}

// --- The stream --------------------------------------------------------------------------------

void PlainRuleRun::Reset() {
  input_.clear();
  inputBegin_ = 0;
  heldBack_.clear();
  nextHeldBack_.clear();
  text_.Clear();
  textInOut_ = kNowhere;
  if (scanned_) scanned_->Clear();
}

// A piece runs in blocks straight from where it is; only what is left over at its end, after the
// last cut, is kept. That leftover runs in front of the next piece's first bytes up to the first
// cut among them, so that only a few of those bytes are copied; with no cut close by, the whole
// piece joins it.
void PlainRuleRun::Write(std::string_view piece, std::string& out) {
  if (inputBegin_ < input_.size()) {
    const size_t cut = piece.size() >= MinBlock() ? CutAfterLeftover(piece) : kNoCut;
    if (cut == kNoCut) {
      input_.append(piece);
      inputBegin_ += RunBlocks(std::string_view(input_).substr(inputBegin_), out);
      DropWhatHasRun();
      return;
    }
    input_.append(piece.substr(0, cut));
    const std::string_view joined = std::string_view(input_).substr(inputBegin_);
    const size_t ran = RunBlocks(joined, out);
    if (ran < joined.size()) RunBlock(joined.substr(ran), false, out);  // it ends at a cut
    piece.remove_prefix(cut);
  }
  piece.remove_prefix(RunBlocks(piece, out));
  input_.assign(piece);
  inputBegin_ = 0;
}

// Runs blocks from the start of a text that goes on after it, as long as there is a cut to end one
// at. Returns how many bytes ran.
size_t PlainRuleRun::RunBlocks(std::string_view text, std::string& out) {
  size_t ran = 0;
  for (size_t cut; (cut = NextCut(text.substr(ran))) > 0; ran += cut) {
    RunBlock(text.substr(ran, cut), false, out);
  }
  return ran;
}

// What has run is dropped once it is at least as long as what is left, so that every byte is moved
// a bounded number of times.
void PlainRuleRun::DropWhatHasRun() {
  if (inputBegin_ > 0 && inputBegin_ >= input_.size() - inputBegin_) {
    input_.erase(0, inputBegin_);
    inputBegin_ = 0;
  }
}

void PlainRuleRun::Finish(std::string& out) {
  const std::string_view rest = std::string_view(input_).substr(inputBegin_);
  if (!rest.empty() || !heldBack_.empty()) RunBlock(rest, true, out);
  input_.clear();
  inputBegin_ = 0;
}

// Where the next block of a text that goes on after it ends, or 0 to keep the text for later. A
// text too short for a whole block runs, where rules search, up to its last cut, so that little of
// it is kept and copied.
size_t PlainRuleRun::NextCut(std::string_view text) const {
  if (text.size() >= limits_.blockSize + limits_.cutSearch) return ChooseCut(text);
  const size_t cut = FirstCut(text);
  if (cut > 0 || scanning_ || text.size() < MinBlock()) return cut;
  return LastCut(text);
}

// The first cut at or after the block size, or, when there is none close by, the block size where
// rules search and the end of the search where finds are scanned.
size_t PlainRuleRun::ChooseCut(std::string_view text) const {
  const size_t cut = FirstCut(text);
  if (cut > 0) return cut;
  return scanning_ ? std::min(text.size(), limits_.blockSize + limits_.cutSearch)
                   : limits_.blockSize;
}

// The first place at or after the block size, and within the cut search past it, where no find
// can run across a cut; 0 if there is none. The scan starts as far before the block size as the
// longest find, which is enough for the automaton's state there to be exact.
size_t PlainRuleRun::FirstCut(std::string_view text) const {
  const size_t block = limits_.blockSize;
  if (text.size() < block) return 0;
  const size_t limit = std::min(text.size(), block + limits_.cutSearch);
  FindAutomaton::State state = FindAutomaton::kStart;
  for (size_t p = block - std::min(block, longest_); p < limit; ++p) {
    state = automaton_->Next(state, static_cast<unsigned char>(text[p]));
    if (p + 1 >= block && automaton_->Closed(state)) return p + 1;
  }
  return 0;
}

// The last place where no find can run across a cut, looked for among the last bytes of the text
// and then as far back as the cut search goes; 0 if there is none.
size_t PlainRuleRun::LastCut(std::string_view text) const {
  for (size_t window = std::min(kLastCutWindow, limits_.cutSearch);; window = limits_.cutSearch) {
    const size_t from = text.size() - std::min(text.size(), window + longest_);
    // The state is exact once it has read as far as the longest find, or from the block's start.
    const size_t exactFrom = from == 0 ? 0 : from + longest_;
    FindAutomaton::State state = FindAutomaton::kStart;
    size_t cut = 0;
    for (size_t p = from; p < text.size(); ++p) {
      state = automaton_->Next(state, static_cast<unsigned char>(text[p]));
      if (p + 1 >= exactFrom && automaton_->Closed(state)) cut = p + 1;
    }
    if (cut > 0 || from == 0 || window >= limits_.cutSearch) return cut;
  }
}

// The first place in the piece where a block that begins with what is left over from the last
// piece can end, or kNoCut if there is none within the cut search.
size_t PlainRuleRun::CutAfterLeftover(std::string_view piece) const {
  const std::string_view leftover = std::string_view(input_).substr(inputBegin_);
  FindAutomaton::State state =
      automaton_->Run(leftover.substr(leftover.size() - std::min(leftover.size(), longest_)));
  const size_t limit = std::min(piece.size(), limits_.cutSearch);
  if (automaton_->Closed(state)) return 0;
  for (size_t p = 0; p < limit; ++p) {
    state = automaton_->Next(state, static_cast<unsigned char>(piece[p]));
    if (automaton_->Closed(state)) return p + 1;
  }
  return kNoCut;
}

// --- One block ---------------------------------------------------------------------------------

void PlainRuleRun::RunBlock(std::string_view block, bool last, std::string& out) {
  last_ = last;
  heldBackNext_ = 0;
  scannedBlock_ = scanning_;
  if (scanning_) {
    scanned_->Assign(block);
    pending_.Clear();
    scannedBlock_ = !SearchingCostsLess(block.size(), PendAppeared(0));
    if (!scannedBlock_) scanned_->Clear();
  }
  if (!scannedBlock_) text_.Borrow(block);
  RefreshEnd();
  const size_t count = rules_.size();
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

void PlainRuleRun::ApplyRule(uint32_t rule, std::string& out) {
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
void PlainRuleRun::TakeUpHeldBack(uint32_t rule) {
  const std::string held = std::move(heldBack_[heldBackNext_++].second);
  if (scannedBlock_) {
    scanned_->Prepend(held);
    PendAppeared(rule + 1);
  } else {
    text_.Prepend(held);
  }
}

// The rules from `firstRule` on whose find occurs again in the block are pending. A find that kept
// occurring all along has its later rules pending already.
size_t PlainRuleRun::PendAppeared(size_t firstRule) {
  std::vector<uint32_t>& appeared = scanned_->Appeared();
  size_t added = 0;
  for (uint32_t pattern : appeared) {
    const uint32_t* first = rulesOfPattern_.data() + ruleStart_[pattern];
    const uint32_t* last = rulesOfPattern_.data() + ruleStart_[pattern + 1];
    for (const uint32_t* rule = std::lower_bound(first, last, firstRule); rule != last; ++rule) {
      pending_.Add(*rule);
      ++added;
    }
  }
  appeared.clear();
  return added;
}

// A block full of finds (a text of a few letters where the finds are made of them) is run the
// way few rules run: every rule searches it. Keeping the places exact costs each rule that has
// something to do a few looks at every place; searching costs every rule a look at every byte.
bool PlainRuleRun::SearchingCostsLess(size_t blockSize, size_t pendingRules) const {
  return rules_.size() * blockSize < pendingRules * scanned_->Occurrences() * kLooksAtAPlace;
}

// Replaces the occurrences of the rule's find that a search from left to right would, at the
// places the block knows. Returns whether anything was replaced.
bool PlainRuleRun::ReplaceFound(uint32_t rule, size_t& resultEnd) {
  const Rule& r = rules_[rule];
  scanned_->Leftmost(r.pattern, hits_);
  if (hits_.empty()) return false;
  scanned_->Replace(hits_, r.findSize, Replacement(r));
  resultEnd = hits_.back() + (hits_.size() - 1) * r.replacementSize -
              (hits_.size() - 1) * r.findSize + r.replacementSize;
  PendAppeared(rule + 1);
  return true;
}

const PatternFinder& PlainRuleRun::FinderOf(uint32_t rule) {
  if (finders_.empty()) return spareFinder_.emplace(Find(rules_[rule]), ignoreCase_);
  std::unique_ptr<PatternFinder>& finder = finders_[rule];
  if (!finder) finder = std::make_unique<PatternFinder>(Find(rules_[rule]), ignoreCase_);
  return *finder;
}

// Replaces every occurrence of the rule's find, left to right. Returns whether anything was
// replaced. The last rule builds its result straight behind `out`, where the block's result goes,
// and the block's text then stays there.
bool PlainRuleRun::Replace(uint32_t rule, size_t& resultEnd, std::string& out) {
  const Rule& r = rules_[rule];
  const PatternFinder& finder = FinderOf(rule);
  const std::string_view text = text_.View();
  const size_t m = r.findSize;
  size_t hit = finder.Find(text, 0);
  if (hit == PatternFinder::npos) return false;
  const bool lastRule = rule + 1 == rules_.size();
  std::string& result = lastRule ? out : rebuilt_;
  if (!lastRule) rebuilt_.clear();
  const size_t start = result.size();
  size_t from = 0;
  for (; hit != PatternFinder::npos; hit = finder.Find(text, hit + m)) {
    result.append(text.substr(from, hit - from));
    result.append(Replacement(r));
    from = hit + m;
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

void PlainRuleRun::HoldBack(uint32_t rule, size_t resultEnd) {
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
size_t PlainRuleRun::Threat(const Rule& rule, size_t available) const {
  const std::string_view find = Find(rule);
  const std::string_view text = Text();
  for (FindAutomaton::State s = endState_; s != FindAutomaton::kStart; s = automaton_->Shorter(s)) {
    const size_t depth = automaton_->Depth(s);
    if (depth < find.size() && depth <= available &&
        SameBytes(text.substr(text.size() - depth), find.substr(0, depth), ignoreCase_)) {
      return depth;
    }
  }
  return 0;
}

void PlainRuleRun::RefreshEnd() {
  if (scannedBlock_) {
    endState_ = scanned_->EndState();
  } else {
    const std::string_view text = text_.View();
    endState_ = automaton_->Run(text.substr(text.size() - std::min(text.size(), longest_)));
  }
  endOpen_ = !last_ && !automaton_->Closed(endState_);
}

}  // namespace textmason
