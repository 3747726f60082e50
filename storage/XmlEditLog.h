#pragma once
// What changed in a parsed document, so that it can be written back as its source with only the
// changed texts written anew. Not for use outside storage/.

#include <libxml/tree.h>

#include <string>
#include <unordered_map>

#include "storage/XmlLibrary.h"

namespace textmason {

// The original text of each text and CDATA node whose text changed since the log was attached
// to its document (XmlNode::SetData records it there).
class XmlEditLog {
 public:
  void Attach(xmlDoc* doc) { doc->_private = this; }
  static XmlEditLog* Of(const xmlDoc* doc) {
    return doc != nullptr ? static_cast<XmlEditLog*>(doc->_private) : nullptr;
  }

  // Called before a node's text changes; keeps the text it had first.
  void Record(const xmlNode* node) { originals_.try_emplace(node, ViewOf(node->content)); }
  // The text a node had before it first changed; null for a node whose text never changed.
  const std::string* OriginalOf(const xmlNode* node) const {
    const auto found = originals_.find(node);
    return found == originals_.end() ? nullptr : &found->second;
  }
  bool Empty() const { return originals_.empty(); }
  // Forgets every node, for nodes that are about to be freed.
  void Clear() { originals_.clear(); }

 private:
  std::unordered_map<const xmlNode*, std::string> originals_;
};

}  // namespace textmason
