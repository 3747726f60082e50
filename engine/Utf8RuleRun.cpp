#include "engine/Utf8RuleRun.h"

#include <algorithm>
#include <cstring>

namespace textmason {
namespace {

// The longest find (in bytes of text it may take) whose possible beginnings at a block's end are
// looked for place by place.
constexpr size_t kLookedAtFind = 1024;

}  // namespace

Utf8RuleRun::Utf8RuleRun(const std::vector<PlainRule>& rules, CaseRule caseRule,
                         size_t blockSize)
    : folder_(caseRule), blockSize_(std::max<size_t>(blockSize, 4)) {
  rules_.reserve(rules.size());
  for (const PlainRule& rule : rules) {
    rules_.push_back({Utf8Matcher(rule.find, folder_), rule.replacement, {}, {}});
  }
  heldBack_.resize(rules_.size());
  CollectOddPairs();
}

void Utf8RuleRun::CollectOddPairs() {
  for (const Rule& rule : rules_) {
    oddPairs_.insert(oddPairs_.end(), rule.find.OddPairs().begin(), rule.find.OddPairs().end());
  }
  std::sort(oddPairs_.begin(), oddPairs_.end());
  oddPairs_.erase(std::unique(oddPairs_.begin(), oddPairs_.end()), oddPairs_.end());
  for (uint16_t pair : oddPairs_) oddLeads_.push_back(static_cast<uint8_t>(pair >> 8));
  oddLeads_.erase(std::unique(oddLeads_.begin(), oddLeads_.end()), oddLeads_.end());
  oddPresent_.assign(oddPairs_.size(), false);
  const auto index = [this](uint16_t pair) {
    return static_cast<uint32_t>(std::lower_bound(oddPairs_.begin(), oddPairs_.end(), pair) -
                                 oddPairs_.begin());
  };
  for (Rule& rule : rules_) {
    for (uint16_t pair : rule.find.OddPairs()) rule.oddPairs.push_back(index(pair));
    const std::string_view replacement = rule.replacement;
    for (size_t i = 0; i + 1 < replacement.size(); ++i) {
      const auto pair = static_cast<uint16_t>(static_cast<uint8_t>(replacement[i]) << 8 |
                                              static_cast<uint8_t>(replacement[i + 1]));
      const uint32_t at = index(pair);
      if (at < oddPairs_.size() && oddPairs_[at] == pair) rule.oddPairsReplacement.push_back(at);
    }
  }
}

// Notes the odd pairs whose lead byte stands in text[from, to).
void Utf8RuleRun::NoteOddPairs(std::string_view text, size_t from, size_t to) {
  for (const uint8_t lead : oddLeads_) {
    for (size_t at = from; at < to;) {
      const void* found = std::memchr(text.data() + at, lead, to - at);
      if (found == nullptr) break;
      at = static_cast<size_t>(static_cast<const char*>(found) - text.data());
      NoteOddPairAt(text, at);
      ++at;
    }
  }
}

void Utf8RuleRun::NoteOddPairAt(std::string_view text, size_t lead) {
  if (lead + 1 >= text.size()) return;
  const auto pair = static_cast<uint16_t>(static_cast<uint8_t>(text[lead]) << 8 |
                                          static_cast<uint8_t>(text[lead + 1]));
  const auto found = std::lower_bound(oddPairs_.begin(), oddPairs_.end(), pair);
  if (found != oddPairs_.end() && *found == pair) oddPresent_[found - oddPairs_.begin()] = true;
}

bool Utf8RuleRun::MayHoldOddForms(const Rule& rule) const {
  return std::any_of(rule.oddPairs.begin(), rule.oddPairs.end(),
                     [this](uint32_t pair) { return oddPresent_[pair]; });
}

Utf8RuleRun::~Utf8RuleRun() = default;

void Utf8RuleRun::Reset() {
  replacements_ = 0;
  input_.clear();
  text_.Clear();
  for (std::string& held : heldBack_) held.clear();
}

// Blocks end where no character is cut (at most three bytes before the block size), and run
// straight from the piece. What a piece leaves at its end waits for the next: when that brings
// enough for a block, the bytes kept run as one with the next piece's first bytes, up to the end of
// the character they cut (or four bytes on, among bytes that begin no character).
void Utf8RuleRun::Write(std::string_view bytes, std::string& out) {
  if (!input_.empty()) {
    if (input_.size() + bytes.size() < blockSize_) {
      input_.append(bytes);
      return;
    }
    for (size_t taken = 0;
         !bytes.empty() && taken < 4 && FinalEnd(input_, input_.size()) != input_.size();
         ++taken) {
      input_.push_back(bytes.front());
      bytes.remove_prefix(1);
    }
    const size_t cut = bytes.empty() ? FinalEnd(input_, input_.size()) : input_.size();
    RunBlock(std::string_view(input_).substr(0, cut), false, out);
    input_.erase(0, cut);
    if (!input_.empty()) {  // the piece ended inside a character
      input_.append(bytes);
      return;
    }
  }
  size_t ran = 0;
  while (bytes.size() - ran >= blockSize_) {
    const size_t cut = FinalEnd(bytes.substr(ran), blockSize_);
    RunBlock(bytes.substr(ran, cut), false, out);
    ran += cut;
  }
  input_.assign(bytes.substr(ran));
}

void Utf8RuleRun::Finish(std::string& out) {
  if (!input_.empty() || HoldsBytes()) RunBlock(input_, true, out);
  input_.clear();
}

bool Utf8RuleRun::HoldsBytes() const {
  return std::any_of(heldBack_.begin(), heldBack_.end(),
                     [](const std::string& held) { return !held.empty(); });
}

// Where the rule stops in a block that more text follows: the first unit from which the rest of
// the block may begin an occurrence that goes on past it. An occurrence that begins before it
// lies in the block whole, since the block's units up to the end of its last whole character are
// final. A character cut short at the end is kept back too. A long find keeps back all the bytes
// where such an occurrence could begin, which costs as much as the find is long, rather than look
// at each place, which could cost as much as its square.
size_t Utf8RuleRun::Keep(const Rule& rule, std::string_view text) const {
  const size_t end = FinalEnd(text, text.size());
  const size_t longest = rule.find.LongestMatch();
  size_t from = end >= longest ? end - longest + 1 : 0;
  while (!IsUnitStart(text, from)) --from;
  if (longest > kLookedAtFind) return from;
  const std::string_view whole = text.substr(0, end);
  for (size_t at = from; at < end; ++at) {
    if (IsUnitStart(whole, at) && rule.find.BeginsAt(whole, at)) return at;
  }
  return end;
}

// Each rule replaces the occurrences that begin before the place it keeps back from, and holds
// back the bytes from there on.
void Utf8RuleRun::RunBlock(std::string_view block, bool last, std::string& out) {
  text_.Borrow(block);
  const bool odd = !oddPairs_.empty();
  if (odd) {
    oddPresent_.assign(oddPairs_.size(), false);
    NoteOddPairs(block, 0, block.size());
  }
  for (size_t r = 0; r < rules_.size(); ++r) {
    const Rule& rule = rules_[r];
    std::string& held = heldBack_[r];
    if (!held.empty()) {
      text_.Prepend(held);
      if (odd) NoteOddPairs(text_.View(), 0, held.size());
      held.clear();
    }
    const std::string_view text = text_.View();
    size_t keep = last ? text.size() : Keep(rule, text);
    keep = ReplaceIn(rule, text, keep);
    const size_t size = text_.Size();
    if (keep < size) {
      held.assign(text_.View().substr(keep));
      text_.DropBack(size - keep);
    }
  }
  text_.MoveTo(out);
}

// Replaces the rule's occurrences that begin before `keep` in the block's text and returns where
// `keep` is then. A replacement may bring odd pairs, in itself or where it meets the text.
size_t Utf8RuleRun::ReplaceIn(const Rule& rule, std::string_view text, size_t keep) {
  const bool oddForms = MayHoldOddForms(rule);
  size_t end = 0;
  size_t hit = rule.find.Find(text, 0, keep, end, oddForms);
  if (hit == Utf8Matcher::npos) return keep;
  rebuilt_.clear();
  edges_.clear();
  size_t from = 0;
  for (; hit != Utf8Matcher::npos; hit = rule.find.Find(text, from, keep, end, oddForms)) {
    rebuilt_.append(text, from, hit - from);
    edges_.push_back(rebuilt_.size());
    rebuilt_.append(rule.replacement);
    edges_.push_back(rebuilt_.size());
    from = end;
    ++replacements_;
  }
  const size_t kept = rebuilt_.size() + (std::max(keep, from) - from);
  rebuilt_.append(text, from);
  if (!oddPairs_.empty()) {
    for (size_t edge : edges_) {
      if (edge > 0) NoteOddPairAt(rebuilt_, edge - 1);
    }
    for (uint32_t pair : rule.oddPairsReplacement) oddPresent_[pair] = true;
  }
  text_.Take(rebuilt_);
  return kept;
}

}  // namespace textmason
