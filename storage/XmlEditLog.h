#pragma once
// What changed in a parsed document, so that it can be written back as its source with only the
// changed texts written anew. Not for use outside storage/.

#include <libxml/tree.h>

#include <cstdint>
#include <string_view>

#include "storage/XmlLibrary.h"

namespace textmason {

// A 64-bit fingerprint of a text given in any number of pieces: the same text gives the same
// fingerprint however it is cut.
class TextFingerprint {
 public:
  void Add(std::string_view piece) {
    for (char c : piece) {
      hash_ ^= static_cast<uint8_t>(c);
      hash_ *= 0x100000001B3ULL;  // FNV-1a
    }
  }
  // Never zero, so that it can mark a node.
  uint64_t Value() const {
    uint64_t mixed = hash_ ^ (hash_ >> 33);
    mixed *= 0xFF51AFD7ED558CCDULL;
    mixed ^= mixed >> 33;
    return mixed | 1;
  }
  static uint64_t Of(std::string_view text) {
    TextFingerprint fingerprint;
    fingerprint.Add(text);
    return fingerprint.Value();
  }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ULL;
};

// Which text and CDATA nodes changed since the log was attached to their document
// (XmlNode::SetData records them there). A changed node carries the fingerprint of the text it
// had first in its application field, so that the log costs no memory per node: a document in
// which every text changes is no larger than before. The writer checks the node's source against
// that fingerprint before putting the new text in its place.
class XmlEditLog {
 public:
  void Attach(xmlDoc* doc) { doc->_private = this; }
  static XmlEditLog* Of(const xmlDoc* doc) {
    return doc != nullptr ? static_cast<XmlEditLog*>(doc->_private) : nullptr;
  }

  // Called before a node's text changes; keeps the fingerprint of the text it had first.
  void Record(xmlNode* node) {
    if (node->_private != nullptr) return;
    node->_private = reinterpret_cast<void*>(
        static_cast<uintptr_t>(TextFingerprint::Of(ViewOf(node->content))));
    ++changed_;
  }
  // The fingerprint of the text a node had before it first changed; 0 for a node whose text
  // never changed.
  static uint64_t OriginalOf(const xmlNode* node) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node->_private));
  }
  bool Empty() const { return changed_ == 0; }
  // Forgets the nodes recorded so far, which are about to be freed with their marks.
  void Clear() { changed_ = 0; }

 private:
  static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "a node's mark holds 64 bits");
  size_t changed_ = 0;
};

}  // namespace textmason
