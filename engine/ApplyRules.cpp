#include "engine/ApplyRules.h"

#include <algorithm>
#include <optional>

#include "engine/PatternFinder.h"
#include "engine/PlainRuleRun.h"
#include "engine/ReplaceAll.h"
#include "engine/RuleError.h"
#include "engine/Utf8RuleRun.h"
#include "engine/XPathRule.h"
#include "platform/Memory.h"

namespace textmason {

// A step takes the text in pieces and appends whatever part of its result is ready to `out`.
class RulePipeline::Step {
 public:
  virtual ~Step() = default;
  // Forgets any text of an unfinished run (after an error), keeping the memory.
  virtual void Reset() = 0;
  virtual void ExpectSize(size_t /*size*/) {}
  virtual bool GathersWhole() const { return false; }
  virtual void Write(std::string_view bytes, std::string& out) = 0;
  // Write for bytes that the caller no longer needs: a step that gathers the text may take
  // their memory, leaving `bytes` empty.
  virtual void Take(std::string& bytes, std::string& out) { Write(bytes, out); }
  virtual void Finish(std::string& out) = 0;
  // How many occurrences the step replaced since its last Reset.
  virtual uint64_t Replacements() const = 0;
};

namespace {

// Finds longer than this run on their own rather than with the plain rules around them.
constexpr size_t kLongFind = size_t{64} << 10;

class PlainStep final : public RulePipeline::Step {
 public:
  PlainStep(const std::vector<PlainRule>& rules, bool ignoreCase, size_t threads)
      : run_(rules, ignoreCase, {.threads = threads}) {}

  void Reset() override { run_.Reset(); }
  void Write(std::string_view bytes, std::string& out) override { run_.Write(bytes, out); }
  void Finish(std::string& out) override { run_.Finish(out); }
  uint64_t Replacements() const override { return run_.Replacements(); }

 private:
  PlainRuleRun run_;
};

// Plain rules over UTF-8 text, whatever the length of their finds.
class Utf8Step final : public RulePipeline::Step {
 public:
  Utf8Step(const std::vector<PlainRule>& rules, CaseRule caseRule) : run_(rules, caseRule) {}

  void Reset() override { run_.Reset(); }
  void Write(std::string_view bytes, std::string& out) override { run_.Write(bytes, out); }
  void Finish(std::string& out) override { run_.Finish(out); }
  uint64_t Replacements() const override { return run_.Replacements(); }

 private:
  Utf8RuleRun run_;
};

// A rule whose find is too long to join the automaton of a plain run (building it would cost many
// times the find's length) runs on its own, searching only a text at least as long as its find.
// The bytes at the end where an occurrence may still begin wait for the next piece.
class LongFindStep final : public RulePipeline::Step {
 public:
  LongFindStep(std::string find, std::string replacement, bool ignoreCase)
      : find_(std::move(find)), replacement_(std::move(replacement)), ignoreCase_(ignoreCase) {}

  void Reset() override {
    waiting_.clear();
    replacements_ = 0;
  }
  // The text waits until it is twice as long as the find, so that each byte waits a bounded
  // number of times.
  void Write(std::string_view bytes, std::string& out) override {
    waiting_.append(bytes);
    if (waiting_.size() >= 2 * find_.size()) Replace(false, out);
  }
  void Finish(std::string& out) override { Replace(true, out); }
  uint64_t Replacements() const override { return replacements_; }

 private:
  void Replace(bool end, std::string& out) {
    const std::string_view text = waiting_;
    size_t from = 0;
    if (text.size() >= find_.size()) {
      if (!finder_) finder_.emplace(find_, ignoreCase_);
      for (size_t hit = finder_->Find(text, 0); hit != PatternFinder::npos;
           hit = finder_->Find(text, hit + find_.size())) {
        out.append(text.substr(from, hit - from));
        out.append(replacement_);
        from = hit + find_.size();
        ++replacements_;
      }
    }
    const size_t done = end ? text.size() : std::max(from, text.size() - (find_.size() - 1));
    out.append(text.substr(from, done - from));
    waiting_.erase(0, done);
  }

  std::string find_, replacement_;
  bool ignoreCase_;
  std::optional<PatternFinder> finder_;  // made for the first text long enough
  std::string waiting_;
  uint64_t replacements_ = 0;
};

// An XPath rule needs the whole text: it gathers what streams in and passes its result on.
class XPathStep final : public RulePipeline::Step {
 public:
  explicit XPathStep(XPathRule rule) : rule_(std::move(rule)) {}

  void Reset() override {
    text_.clear();
    finished_ = false;
  }
  // Room for the text, and for a whole document written back a little longer in the same memory.
  void ExpectSize(size_t size) override {
    text_.reserve(size + size / 16);
    PreferLargePages(text_.data(), text_.capacity());
  }
  bool GathersWhole() const override { return true; }
  void Write(std::string_view bytes, std::string& /*out*/) override { text_.append(bytes); }
  // The first bytes take the place of the text unless room was set aside for it: the whole text
  // of an XPath step before comes in one string, of which no copy is made.
  void Take(std::string& bytes, std::string& out) override {
    if (text_.empty() && bytes.capacity() >= text_.capacity()) {
      text_.swap(bytes);
    } else {
      Write(bytes, out);
    }
  }
  void Finish(std::string& out) override {
    std::string result = rule_.Apply(std::move(text_));
    text_.clear();
    finished_ = true;
    if (out.empty()) {
      out.swap(result);
    } else {
      out.append(result);
    }
  }
  uint64_t Replacements() const override { return finished_ ? rule_.Replacements() : 0; }

 private:
  XPathRule rule_;
  std::string text_;
  bool finished_ = false;  // the rule has run over the text since the last Reset
};

}  // namespace

// Passes each piece through the steps in turn: step i reads what step i - 1 wrote into one of two
// buffers and writes into the other.
class RulePipeline::Chain final : public ByteSink {
 public:
  explicit Chain(const std::vector<std::unique_ptr<Step>>& steps) : steps_(steps) {}

  void Start(ByteSink& sink) {
    sink_ = &sink;
    sinkBuffer_ = sink.Buffer();
    for (const auto& step : steps_) step->Reset();
  }

  // Only the first step that gathers the text whole takes its memory now; the size of what comes
  // out of it is not known.
  void ExpectSize(size_t size) override {
    for (const auto& step : steps_) {
      step->ExpectSize(size);
      if (step->GathersWhole()) return;
    }
    sink_->ExpectSize(size);
  }
  void Write(std::string_view bytes) override { Pass(bytes, false); }
  void Finish() override {
    Pass({}, true);
    sink_->Finish();
  }

 private:
  // The last step appends straight to the sink's buffer when it has one. At the end of a text,
  // each buffer is let go of as soon as the next step has read it, so that a step that gathers
  // the whole text (and may take the buffer itself) holds no other large copy of it.
  void Pass(std::string_view bytes, bool finish) {
    for (size_t i = 0; i < steps_.size(); ++i) {
      const bool intoSink = sinkBuffer_ && i + 1 == steps_.size();
      std::string& out = intoSink ? *sinkBuffer_ : buffers_[i % 2];
      if (!intoSink) out.clear();
      const size_t before = out.size();
      if (!bytes.empty()) {
        if (i == 0) {
          steps_[i]->Write(bytes, out);
        } else {
          steps_[i]->Take(buffers_[(i - 1) % 2], out);  // what `bytes` shows
        }
      }
      if (finish) {
        if (i > 0) LetGo(buffers_[(i - 1) % 2]);
        steps_[i]->Finish(out);
      }
      bytes = std::string_view(out).substr(before);
      if (bytes.empty() && !finish) return;  // nothing for the steps after this one yet
    }
    if (!bytes.empty()) {
      if (sinkBuffer_) {
        sink_->Appended(bytes.size());
      } else {
        sink_->Write(bytes);
      }
    }
    if (finish) LetGo(buffers_[(steps_.size() - 1) % 2]);
  }

  // A buffer that held a large text gives its memory back; a small one is kept for the next text,
  // so that many small files do not each take their buffers anew.
  static void LetGo(std::string& buffer) {
    if (buffer.capacity() > kKeptBuffer) {
      std::string().swap(buffer);
    } else {
      buffer.clear();
    }
  }

  static constexpr size_t kKeptBuffer = size_t{1} << 20;

  const std::vector<std::unique_ptr<Step>>& steps_;
  ByteSink* sink_ = nullptr;
  std::string* sinkBuffer_ = nullptr;
  std::string buffers_[2];
};

namespace {

// An XPath rule whose query is rejected is reported by its number in the list, before any text.
XPathRule CompileXPathRule(size_t index, std::string_view find, std::string_view replacement,
                           std::string_view query, bool ignoreCase, TextMatching matching) {
  try {
    return XPathRule(find, replacement, query, ignoreCase, matching);
  } catch (const RuleError& error) {
    throw RuleError("Rule " + std::to_string(index + 1) + ": " + error.what());
  }
}

}  // namespace

RulePipeline::RulePipeline(const ReplaceList& list, bool ignoreCase)
    : RulePipeline(list, ignoreCase, MatchingOf(list.Encoding)) {}

RulePipeline::RulePipeline(const ReplaceList& list, bool ignoreCase, TextMatching matching,
                           size_t threads) {
  const bool utf8 = matching != TextMatching::CodePage;
  std::vector<PlainRule> plain;
  plain.reserve(list.Rules.size());  // never moved as it grows, however long the list
  const auto endPlainRun = [&] {
    if (plain.empty()) return;
    if (utf8) {
      steps_.push_back(std::make_unique<Utf8Step>(plain, CaseRuleOf(matching, ignoreCase)));
    } else {
      steps_.push_back(std::make_unique<PlainStep>(plain, ignoreCase, threads));
    }
    plain.clear();
  };
  for (size_t index = 0; index < list.Rules.size(); ++index) {
    const ReplaceRule& rule = list.Rules[index];
    if (!rule.Checked) continue;
    std::string find = ExpandMarkers(rule.Find);
    std::string replacement = ExpandMarkers(rule.Replace);
    if (!rule.XPath.empty()) {
      endPlainRun();
      steps_.push_back(std::make_unique<XPathStep>(
          CompileXPathRule(index, find, replacement, rule.XPath, ignoreCase, matching)));
    } else if (find.size() > kLongFind && !utf8) {
      endPlainRun();
      steps_.push_back(
          std::make_unique<LongFindStep>(std::move(find), std::move(replacement), ignoreCase));
    } else if (!find.empty()) {  // a plain rule with an empty find text changes nothing
      plain.push_back({std::move(find), std::move(replacement)});
    }
  }
  endPlainRun();
  chain_ = std::make_unique<Chain>(steps_);
}

RulePipeline::~RulePipeline() = default;

uint64_t RulePipeline::Replacements() const {
  uint64_t replacements = 0;
  for (const auto& step : steps_) replacements += step->Replacements();
  return replacements;
}

ByteSink& RulePipeline::Start(ByteSink& sink) {
  if (steps_.empty()) return sink;
  chain_->Start(sink);
  return *chain_;
}

std::string RulePipeline::Apply(std::string_view text) {
  StringSink result;
  result.Text().reserve(text.size());
  ByteSink& head = Start(result);
  head.Write(text);
  head.Finish();
  return std::move(result.Text());
}

std::string ApplyRules(const ReplaceList& list, std::string_view text, bool ignoreCase) {
  return RulePipeline(list, ignoreCase).Apply(text);
}

std::string ApplyRules(const ReplaceList& list, std::string_view text, bool ignoreCase,
                       TextMatching matching) {
  return RulePipeline(list, ignoreCase, matching).Apply(text);
}

}  // namespace textmason
