#pragma once
// Bounds on what internal entities cost. References to them stay references in the tree, but
// libxml2 expands them to check attribute values while it parses, and reading an element's text
// or an XPath string value expands them again: a small document can mean gigabytes of text.

#include <libxml/tree.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace textmason {

// The most text that the entities of a document of `inputSize` bytes may expand to.
uint64_t EntityExpansionLimit(size_t inputSize);

// Throws XmlError when the text of `doc`, its entities expanded wherever they are used, would be
// longer than EntityExpansionLimit(inputSize).
void CheckEntityExpansion(xmlDoc* doc, size_t inputSize);

// How much text the string values of all elements of `doc` hold together (each text counted once
// for every element it lies in, entities expanded), counted up to a little past `limit`: the
// most text that XPath reads when a query takes the string value of every element.
uint64_t StringValueSize(xmlDoc* doc, uint64_t limit);

// The internal entities declared in a DTD, as their declared values refer to each other.
class EntityGraph {
 public:
  // Reads the declarations of `dtd` (none when it is null) and measures them, counting sizes up
  // to a little past `limit`.
  EntityGraph(xmlDtd* dtd, uint64_t limit);

  // Whether an entity refers to itself, directly or through others.
  bool HasLoop() const { return hasLoop_; }
  // The text that expanding every entity once gives.
  uint64_t TotalExpansion() const { return total_; }

 private:
  struct Entity {
    const xmlEntity* declaration = nullptr;
    uint64_t literalSize = 0;        // the declared value less its references
    std::vector<size_t> references;  // the entities it refers to, by index
    uint64_t size = 0;               // expanded, once measured
  };
  static void Link(Entity& entity, const std::unordered_map<std::string_view, size_t>& indexOf);
  void Measure(uint64_t limit);

  std::vector<Entity> entities_;
  bool hasLoop_ = false;
  uint64_t total_ = 0;
};

}  // namespace textmason
