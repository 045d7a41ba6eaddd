#pragma once
// The small decisions of table-style import: a style's id changed in its
// text, a destination style equal to another but for its id, fresh ids, the
// relationships a carried style brings, and the errors the import reports.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "dml/table_style_list_outline.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "xml/error.hh"

namespace quarn::core {

// The style text with its styleId value (as written between its quotes)
// replaced by `id`, inserted unescaped; every other byte kept.
[[nodiscard]] xml::Result<std::string> replace_table_style_id_attribute(std::string_view style,
                                                                         std::string_view id);

// The first entry whose text, given `id`, equals `target` byte for byte.
[[nodiscard]] const dml::TableStyleEntry* find_equivalent_table_style(
    std::span<const dml::TableStyleEntry> entries, std::string_view id, std::string_view target);

// "{00000000-0000-4000-8001-" + twelve upper-case hex digits of the counter
// + "}", skipping ids in `in_use` (compared as written); the counter ends one
// past the value used.
[[nodiscard]] std::string fresh_table_style_id(std::uint64_t& counter,
                                               const std::set<std::string>& in_use);

// One package's side of a relationship comparison: the part owning the
// relationships (empty when there is none) and its set.
struct RelationshipSide {
  const opc::OpcPackage& package;
  std::string_view part;
  const opc::RelationshipSet& relationships;
};

// Whether relationship `first_id` of `first` and `second_id` of `second`
// lead to the same thing: same type, both external with one target, or both
// internal images with equal bytes, content types and relationship parts.
// The first side is the one that would be carried: its image must exist and
// own no relationships.
[[nodiscard]] Result<bool> image_relationships_equivalent(const RelationshipSide& first,
                                                          std::string_view first_id,
                                                          const RelationshipSide& second,
                                                          std::string_view second_id);

// Walks the source relationships of a carried style, giving each mapped one
// under its destination Id and target. A destination Id is given once only:
// two source relationships may lead to one relationship this import added,
// and a relationship list cannot hold an Id twice.
class CarriedRelationships {
 public:
  CarriedRelationships(const opc::RelationshipList& source,
                       const std::map<std::string, std::string>& destination_ids,
                       std::set<std::string> leave_out,
                       const opc::RelationshipList& destination)
      : source_(source), ids_(destination_ids), leave_out_(std::move(leave_out)),
        destination_(destination) {}

  [[nodiscard]] std::optional<opc::Relationship> next();

 private:
  // Copies: a list copy is one reference.
  opc::RelationshipList source_;
  const std::map<std::string, std::string>& ids_;
  std::set<std::string> leave_out_;
  opc::RelationshipList destination_;
  std::size_t at_ = 0;
};

// The presentation's table style list part: nothing without a tableStyles
// relationship; more than one, or an external one, is refused.
[[nodiscard]] Result<std::optional<std::string>> find_table_style_list_part(
    const opc::OpcPackage& package, std::string_view presentation_part);

// The style a table's key stands for when the source formatting is kept,
// in the order the renderer chooses: the key in the source list (ignoring
// ASCII case), the key in the built-in catalogue, the list's `def` when the
// list defines it, and for a table naming no style the `def` in the
// catalogue. Nothing otherwise (the table is then unstyled, or keeps a key
// nothing defines).
[[nodiscard]] std::optional<std::string> resolve_table_style_key(
    const std::optional<std::string>& key, const dml::TableStyleListOutline& source);

// The first style whose id equals `id` ignoring ASCII case.
[[nodiscard]] const dml::TableStyleEntry* find_table_style_ignore_case(
    std::span<const dml::TableStyleEntry> styles, std::string_view id);

// The ids of a list folded to ASCII upper case: the ids already taken.
[[nodiscard]] std::set<std::string> upper_case_style_id_set(std::span<const dml::TableStyleEntry> styles);

// "{part}: relationship {id} is missing".
[[nodiscard]] PresentationError missing_relationship_error(std::optional<std::string_view> part,
                                                           std::string_view relationship_id);
// "import table styles failed: {xml error}".
[[nodiscard]] PresentationError table_style_import_error(const xml::OxmlError& error);

}  // namespace quarn::core
