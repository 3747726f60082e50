#include "engine/ApplyRules.h"

#include "engine/ReplaceAll.h"
#include "engine/XPathRule.h"

namespace textmason {
namespace {

// An XPath rule needs the whole text: it gathers what streams in and passes its result on.
class XPathStage final : public RuleStage {
 public:
  XPathStage(std::string find, std::string replacement, std::string query, bool ignoreCase)
      : find_(std::move(find)),
        replacement_(std::move(replacement)),
        query_(std::move(query)),
        ignoreCase_(ignoreCase) {}

  void Reset() override { text_.clear(); }
  // Room for the text, and for a whole document written back a little longer in the same memory.
  void ExpectSize(size_t size) override { text_.reserve(size + size / 16); }
  void Write(std::string_view bytes) override { text_.append(bytes); }
  // The result is freed before the next stage finishes: that runs the rest of the chain, and
  // holding every rule's result until the chain ends would take one copy of the text per rule.
  void Finish() override {
    {
      const std::string result =
          ApplyXPathRule(std::move(text_), find_, replacement_, query_, ignoreCase_);
      text_.clear();
      next_->Write(result);
    }
    next_->Finish();
  }

 private:
  std::string find_, replacement_, query_;
  bool ignoreCase_;
  std::string text_;
};

}  // namespace

RulePipeline::RulePipeline(const ReplaceList& list, bool ignoreCase) {
  for (const ReplaceRule& rule : list.Rules) {
    if (!rule.Checked) continue;
    std::string find = ExpandMarkers(rule.Find);
    std::string replacement = ExpandMarkers(rule.Replace);
    if (!rule.XPath.empty()) {
      stages_.push_back(std::make_unique<XPathStage>(std::move(find), std::move(replacement),
                                                     rule.XPath, ignoreCase));
    } else if (!find.empty()) {  // a plain rule with an empty find text changes nothing
      stages_.push_back(std::make_unique<ReplaceStage>(find, std::move(replacement), ignoreCase));
    }
  }
}

ByteSink& RulePipeline::Start(ByteSink& sink) {
  for (size_t i = 0; i < stages_.size(); ++i) {
    stages_[i]->Reset();
    stages_[i]->SetNext(i + 1 < stages_.size() ? stages_[i + 1].get() : &sink);
  }
  return stages_.empty() ? sink : *stages_.front();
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

}  // namespace textmason
