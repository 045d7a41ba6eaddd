#pragma once
// Shape ids: the `id` of a shape's p:cNvPr, and the attributes that refer
// to shapes by it (connector ends, animation and build targets). Found in
// raw XML without building a tree; renumbered by byte-range splices.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// One attribute that holds a shape id: [start, end) is its raw value in the
// scanned text.
struct ShapeIdAttribute {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint32_t id = 0;
  bool defines = false;  // p:cNvPr/@id; false for a reference
  bool operator==(const ShapeIdAttribute&) const = default;
};

// Every shape-id attribute of `xml` in document order. `scope` is in force
// where the text begins (empty for a whole part).
[[nodiscard]] Result<std::vector<ShapeIdAttribute>> scan_shape_xml(std::string_view xml,
                                                                   const NamespaceScope& scope);

[[nodiscard]] Error shape_ids_exhausted_error();

struct RenumberedShapeIds {
  std::string xml;
  // Old id to the new id of its first definition; references follow it.
  std::unordered_map<std::uint32_t, std::uint32_t> map;
};

// Gives every shape of the part a new, unique id from 2 upward (the tree's
// own id 1 stays), duplicates included; references follow the first
// definition of the id they name. Ids that only references name count as
// used, so no new id captures a dangling reference.
[[nodiscard]] Result<RenumberedShapeIds> rewrite_shape_ids(std::string_view xml);
[[nodiscard]] Result<std::string> renumber_part_shape_ids(std::string_view xml);

// The id of an element's p:cNvPr (of an alternate content, that of the
// shape it carries), or none when absent or not an unsigned 32-bit decimal.
[[nodiscard]] std::optional<std::uint32_t> parse_shape_id_attribute(const ShapeElement& element);

// The ids in use in a tree, and the counter new ids are drawn from.
struct UsedShapeIds {
  std::unordered_set<std::uint32_t> ids;
  std::uint32_t next_candidate = 2;
};
// Every p:cNvPr id of the tree (groups and alternate-content branches
// included) and every id a connector end still names. Never fails.
[[nodiscard]] UsedShapeIds collect_used_shape_ids(const GroupShape& root);
// The same, scanning `tree_text`: the tree as shape_tree_to_xml writes it.
[[nodiscard]] UsedShapeIds collect_used_shape_ids(const GroupShape& root, std::string_view tree_text);
// The ids the model's records name (p:cNvPr at every depth), without the
// text scan.
[[nodiscard]] UsedShapeIds shape_ids_in_records(const GroupShape& root);
// Every shape id `xml` names, read under `scope`; nothing when it does not
// read.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> shape_ids_in_text(std::string_view xml,
                                                                          const NamespaceScope& scope);
// The scope in force where `prefix`, the start of a part or tree text, ends;
// nothing when it does not read.
[[nodiscard]] std::optional<NamespaceScope> scope_after(std::string_view prefix);
// The lowest unused id from the counter on, recorded as used.
[[nodiscard]] Result<std::uint32_t> draw_shape_id(UsedShapeIds& used);

}  // namespace quarn::pml
