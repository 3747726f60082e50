#include "storage/XmlEntityBound.h"

#include <libxml/entities.h>
#include <libxml/hash.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "storage/XmlDocument.h"
#include "storage/XmlLibrary.h"

namespace textmason {
namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b, uint64_t cap) { return std::min(a + b, cap); }

// Text sizes of nodes with the entities they refer to expanded, each entity measured once.
class TextMeasure {
 public:
  explicit TextMeasure(uint64_t limit) : cap_(limit + 1) {}

  // The text of a list of sibling nodes and everything below them, attributes included.
  uint64_t NodesText(xmlNode* node) {
    uint64_t total = 0;
    for (; node != nullptr && total < cap_; node = node->next) {
      total = SaturatingAdd(total, NodeText(node), cap_);
    }
    return total;
  }

  uint64_t NodeText(xmlNode* node) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        return static_cast<uint64_t>(xmlStrlen(node->content));
      case XML_ENTITY_REF_NODE:
        return EntityText(reinterpret_cast<xmlEntity*>(node->children));
      case XML_ELEMENT_NODE:
        return SaturatingAdd(NodesText(reinterpret_cast<xmlNode*>(node->properties)),
                             NodesText(node->children), cap_);
      case XML_ATTRIBUTE_NODE:
      case XML_DOCUMENT_NODE:
        return NodesText(node->children);
      default:
        return 0;
    }
  }

  uint64_t EntityText(xmlEntity* entity) {
    if (entity == nullptr || entity->type != XML_ENTITY_DECL) return 0;
    const auto known = sizes_.find(entity);
    if (known != sizes_.end()) return known->second;
    sizes_[entity] = 0;  // a reference loop counts nothing the second time round
    const uint64_t size = entity->children != nullptr
                              ? NodesText(entity->children)
                              : static_cast<uint64_t>(std::max(entity->length, 0));
    sizes_[entity] = size;
    return size;
  }

  uint64_t Cap() const { return cap_; }

 private:
  uint64_t cap_;
  std::unordered_map<xmlEntity*, uint64_t> sizes_;
};

// Adds the string value sizes of the elements at and below `node` to `work`; returns the text
// below `node`.
uint64_t AddStringValues(TextMeasure& measure, xmlNode* node, uint64_t& work) {
  if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE) {
    return measure.NodeText(node);
  }
  uint64_t text = 0;
  for (xmlNode* child = node->children; child != nullptr && work < measure.Cap();
       child = child->next) {
    text = SaturatingAdd(text, AddStringValues(measure, child, work), measure.Cap());
  }
  if (node->type == XML_ELEMENT_NODE) {
    // An attribute's string value is its own text, read once.
    work = SaturatingAdd(work, measure.NodesText(reinterpret_cast<xmlNode*>(node->properties)),
                         measure.Cap());
    work = SaturatingAdd(work, text, measure.Cap());
  }
  return text;
}

bool HasEntityDeclarations(xmlDoc* doc) {
  return (doc->intSubset != nullptr && doc->intSubset->entities != nullptr) ||
         (doc->extSubset != nullptr && doc->extSubset->entities != nullptr);
}

}  // namespace

uint64_t EntityExpansionLimit(size_t inputSize) { return (64ULL << 20) + 8ULL * inputSize; }

void CheckEntityExpansion(xmlDoc* doc, size_t inputSize) {
  if (!HasEntityDeclarations(doc)) return;
  const uint64_t limit = EntityExpansionLimit(inputSize);
  TextMeasure measure(limit);
  if (measure.NodeText(reinterpret_cast<xmlNode*>(doc)) > limit) {
    throw XmlError("the XML document's entities expand to more than " +
                   std::to_string(limit >> 20) + " MB of text");
  }
}

uint64_t StringValueSize(xmlDoc* doc, uint64_t limit) {
  TextMeasure measure(limit);
  uint64_t work = 0;
  AddStringValues(measure, reinterpret_cast<xmlNode*>(doc), work);
  return work;
}

EntityGraph::EntityGraph(xmlDtd* dtd, uint64_t limit) {
  if (dtd != nullptr && dtd->entities != nullptr) {
    xmlHashScan(
        static_cast<xmlHashTable*>(dtd->entities),
        [](void* payload, void* graph, const xmlChar*) {
          const auto* declaration = static_cast<const xmlEntity*>(payload);
          if (declaration->etype != XML_INTERNAL_GENERAL_ENTITY) return;
          Entity entity;
          entity.declaration = declaration;
          static_cast<EntityGraph*>(graph)->entities_.push_back(std::move(entity));
        },
        this);
  }
  std::unordered_map<std::string_view, size_t> indexOf;
  for (size_t i = 0; i < entities_.size(); ++i) indexOf[ViewOf(entities_[i].declaration->name)] = i;
  for (Entity& entity : entities_) Link(entity, indexOf);
  Measure(limit);
}

// Splits a declared value into its references to other entities and the rest. Character
// references were replaced when the value was read, so a "&" begins a reference to an entity
// unless it begins "&#" (a character reference written as "&#38;#...", counted as it stands).
void EntityGraph::Link(Entity& entity,
                       const std::unordered_map<std::string_view, size_t>& indexOf) {
  const std::string_view value(reinterpret_cast<const char*>(entity.declaration->content),
                               static_cast<size_t>(std::max(entity.declaration->length, 0)));
  size_t position = 0;
  for (size_t amp; (amp = value.find('&', position)) != std::string_view::npos;) {
    entity.literalSize += amp - position;
    const size_t semicolon = value.find(';', amp);
    if (semicolon == std::string_view::npos) {
      position = amp;
      break;
    }
    const auto known = indexOf.find(value.substr(amp + 1, semicolon - amp - 1));
    if (known != indexOf.end()) {
      entity.references.push_back(known->second);
    } else {
      entity.literalSize += semicolon + 1 - amp;
    }
    position = semicolon + 1;
  }
  entity.literalSize += value.size() - position;
}

// Depth first, each entity after those it refers to, with a stack of its own: a chain of
// declarations may be as long as the document allows.
void EntityGraph::Measure(uint64_t limit) {
  enum class State : uint8_t { kNew, kOpen, kDone };
  const uint64_t cap = limit + 1;
  std::vector<State> state(entities_.size(), State::kNew);
  std::vector<std::pair<size_t, size_t>> stack;  // an entity and its next reference to follow
  for (size_t start = 0; start < entities_.size(); ++start) {
    if (state[start] != State::kNew) continue;
    state[start] = State::kOpen;
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
      const size_t index = stack.back().first;
      Entity& entity = entities_[index];
      if (stack.back().second < entity.references.size()) {
        const size_t next = entity.references[stack.back().second++];
        if (state[next] == State::kNew) {
          state[next] = State::kOpen;
          stack.emplace_back(next, 0);
        } else if (state[next] == State::kOpen) {
          hasLoop_ = true;  // the loop's way back counts nothing
        }
        continue;
      }
      entity.size = std::min(entity.literalSize, cap);
      for (size_t reference : entity.references) {
        if (state[reference] == State::kDone) {
          entity.size = SaturatingAdd(entity.size, entities_[reference].size, cap);
        }
      }
      state[index] = State::kDone;
      stack.pop_back();
    }
  }
  for (const Entity& entity : entities_) total_ = SaturatingAdd(total_, entity.size, cap);
}

}  // namespace textmason
