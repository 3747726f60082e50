#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ReplaceStage.h"
#include "storage/ReplaceList.h"

namespace textmason {

// The checked rules of a list, compiled once (markers expanded, patterns prepared) and applied
// first to last, each to the result of the one before, to any number of texts.
class RulePipeline {
 public:
  RulePipeline(const ReplaceList& list, bool ignoreCase);

  // Connects the rules to `sink` and returns where the text is to be written, piece by piece,
  // followed by Finish(). XPath rules gather the text before them whole; plain rules stream.
  // Errors (XmlError from an XPath rule) are thrown from Write or Finish.
  ByteSink& Start(ByteSink& sink);

  // The whole result for one text.
  std::string Apply(std::string_view text);

 private:
  std::vector<std::unique_ptr<RuleStage>> stages_;
};

// The text after every checked rule of `list` has run over it.
std::string ApplyRules(const ReplaceList& list, std::string_view text, bool ignoreCase);

}  // namespace textmason
