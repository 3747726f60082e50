#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ByteSink.h"
#include "engine/TextMatching.h"
#include "storage/ReplaceList.h"

namespace textmason {

// The checked rules of a list, compiled once (markers expanded, finds prepared) and applied first
// to last, each to the result of the one before, to any number of texts. Consecutive plain rules
// run together (PlainRuleRun) and stream; an XPath rule gathers the text before it whole. The
// steps pass the text on one after another in a loop, however many rules there are.
class RulePipeline {
 public:
  // Throws RuleError, naming the rule by its number in the list, for an XPath query that libxml2
  // rejects or that does not select nodes.
  // The rules match as the list's encoding calls for (MatchingOf).
  RulePipeline(const ReplaceList& list, bool ignoreCase);
  // The rules match as `matching` says: as bytes of the code page, or by units of UTF-8 (in which
  // case the rule texts are UTF-8). With more than one of `threads`, plain rules over the code
  // page that cost enough run a long text on that many threads at once (see PlainRuleRun).
  RulePipeline(const ReplaceList& list, bool ignoreCase, TextMatching matching, size_t threads = 1);
  RulePipeline(const RulePipeline&) = delete;
  RulePipeline& operator=(const RulePipeline&) = delete;
  ~RulePipeline();

  // Connects the rules to `sink` and returns where the text is to be written, piece by piece,
  // followed by Finish(). Errors (RuleError from an XPath rule) are thrown from Write or Finish.
  ByteSink& Start(ByteSink& sink);

  // How many occurrences the rules replaced in the text since the last Start, rule by rule: the
  // replacements of a rule count whether or not a later rule undoes them. Complete once the text
  // is finished.
  uint64_t Replacements() const;

  // The whole result for one text.
  std::string Apply(std::string_view text);

  class Step;  // one plain run or one XPath rule

 private:
  class Chain;

  std::vector<std::unique_ptr<Step>> steps_;
  std::unique_ptr<Chain> chain_;
};

// The text after every checked rule of `list` has run over it.
std::string ApplyRules(const ReplaceList& list, std::string_view text, bool ignoreCase);
std::string ApplyRules(const ReplaceList& list, std::string_view text, bool ignoreCase,
                       TextMatching matching);

}  // namespace textmason
