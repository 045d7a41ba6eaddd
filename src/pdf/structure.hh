// The logical structure of a document for tagged output: elements in id
// order (id = position + 1) under one Document root. Display lists refer
// to elements by the value of their item lists (0 marks an artifact).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scene/display_list.hh"

namespace quarn::pdf {

enum class StructureKind : uint8_t {
  Document = 0,
  Paragraph = 1,
  Heading = 2,
  List = 3,
  ListItem = 4,
  Table = 5,
  TableRow = 6,
  TableHeaderCell = 7,
  TableDataCell = 8,
  Figure = 9,
};

struct StructureElement {
  uint32_t id = 0;
  StructureKind kind = StructureKind::Paragraph;
  uint8_t heading_level = 0;
  std::vector<uint32_t> children;
  std::optional<std::string> alt_text;
};

struct StructureTree {
  std::vector<StructureElement> elements;
  uint32_t root = 0;
};

// Whether the tree can be written as tagged PDF over these pages: ids in
// order, a Document root, each element reached once from it, every tag of
// the pages naming an element.
[[nodiscard]] bool validate_structure_tree(const StructureTree& tree,
                                           std::span<const scene::SharedPage> pages);

// The role an element's marked content carries ("P", "H1", ..., "Span").
[[nodiscard]] std::string_view structure_role(const StructureTree* tree, uint32_t id);

}  // namespace quarn::pdf
