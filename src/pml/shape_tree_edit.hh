#pragma once
// Edits of a shape tree's children: locating their bytes in a written tree,
// appending, removing by shape id, deep copies and placeholder matching.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pml/shape_element.hh"
#include "pml/xml_support.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {

// The byte span of every shape child of a standalone tree, as
// shape_tree_to_xml writes it, in document order.
[[nodiscard]] Result<std::vector<xml::ByteSpan>> locate_shape_tree_children(std::string_view xml);

// Appends `element` after the last shape and before the tokens that
// followed it (a trailing p:extLst stays last).
ShapeElement& insert_shape_element(GroupShape& group, ShapeElement element);

// Moves direct child `from` to place `to` (both in range). The tree writes
// as its written form with the child's bytes moved before the child at `to`
// (a move towards the front) or after it (towards the back); the kept
// tokens stay where they were in that text, and every child keeps its
// record.
void move_shape_element(GroupShape& root, std::size_t from, std::size_t to);

// Removes the first direct child with `id`; none when no direct child has
// it. The tree writes as its written form with the child's bytes cut out;
// the other children keep their records, so a store copies their bytes.
[[nodiscard]] Result<std::optional<ShapeElement>> remove_shape_by_id(GroupShape& root,
                                                                     std::uint32_t id);

[[nodiscard]] ShapeElement clone_shape_element(const ShapeElement& element);
[[nodiscard]] GroupShape clone_group_shape(const GroupShape& group);

// The placeholder a child is matched against: a type and an optional idx.
struct PlaceholderTarget {
  PlaceholderType type;
  std::optional<std::uint32_t> idx;
};
// The index of the next child at or after `cursor` whose placeholder
// matches `target`; the cursor moves past every child examined.
[[nodiscard]] std::optional<std::size_t> next_matching_placeholder(
    const std::vector<ShapeElement>& children, std::size_t& cursor,
    const std::optional<PlaceholderTarget>& target);

}  // namespace quarn::pml
