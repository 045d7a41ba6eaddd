/*
 * Makes the small decisions by which table styles move between presentations: it swaps the id
 * inside a style's text, makes up unused ids, finds the style list part, and tells whether two
 * relationships lead to the same content. The free functions keep no state, so the id counter, the
 * set of taken ids and the outlines all come from the caller. Ids are looked up in a list with
 * ASCII case folded, while whole style texts are compared byte for byte. CarriedRelationships
 * alone remembers a position, so one object serves one pass.
 */
#include "core/table_style_ids.hh"

#include <cstdio>

#include "core/master_lookup.hh"
#include "dml/table_style_catalogue.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "opc/relationships_merge.hh"
#include "xml/attributes.hh"
#include "xml/tokenizer.hh"
#include "opc/ascii_case.hh"

namespace quarn::core {

// Splices the raw text instead of writing the element anew, which is what lets callers compare
// results byte for byte. Both a missing start tag and a missing styleId are errors, so a success
// always carries the new id.
xml::Result<std::string> replace_table_style_id_attribute(std::string_view style,
                                                          std::string_view id) {
  xml::Reader reader(style);
  auto event = reader.next();
  if (!event) return std::unexpected(xml::OxmlError(event.error()));
  if (event->kind != xml::EventKind::kStart && event->kind != xml::EventKind::kEmpty) {
    return std::unexpected(xml::missing_element_error("a:tblStyle"));
  }
  const xml::StartTag tag = event->tag();
  for (xml::Attributes it(tag);;) {
    auto attribute = it.next();
    if (!attribute) return std::unexpected(xml::OxmlError(attribute.error()));
    if (!*attribute) break;
    if ((*attribute)->name != "styleId") continue;
    // The value position counts from the start of the tag, so the tag's own offset is added. In
    // <a:tblStyle styleId="{A}"/> at offset 0 the value starts at 21 and is 3 bytes long: bytes 0
    // to 20 are kept, then comes the new id, then everything from byte 24.
    const std::size_t at = tag.offset + (*attribute)->value_pos;
    std::string out(style.substr(0, at));
    out += id;
    out += style.substr(at + (*attribute)->raw_value.size());
    return out;
  }
  return std::unexpected(xml::missing_element_error("a:tblStyle/@styleId"));
}

const dml::TableStyleEntry* find_equivalent_table_style(std::span<const dml::TableStyleEntry> entries,
                                                        std::string_view id, std::string_view target) {
  for (const auto& entry : entries) {
    // An entry that cannot be rewritten counts as no match and the search goes on; the error is
    // dropped here.
    auto rewritten = replace_table_style_id_attribute(entry.text, id);
    if (rewritten && *rewritten == target) return &entry;
  }
  return nullptr;
}

std::string fresh_table_style_id(std::uint64_t& counter, const std::set<std::string>& in_use) {
  for (;;) {
    // The counter moves on even when the id is taken, so the loop advances. With counter 1 and the
    // id ending in 000000000001 in use, the id ending in 000000000002 is returned and the counter
    // is left at 3. The digits are upper case, so a set folded to upper case matches them.
    const std::uint64_t value = counter++;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%012llX", static_cast<unsigned long long>(value));
    std::string id = "{00000000-0000-4000-8001-" + std::string(digits) + "}";
    if (!in_use.contains(id)) return id;
  }
}

Result<bool> image_relationships_equivalent(const RelationshipSide& first, std::string_view first_id,
                                            const RelationshipSide& second, std::string_view second_id) {
  static constexpr std::string_view kImage =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  const opc::Relationship* a = opc::find_relationship_by_id(first.relationships.relationships, first_id);
  const opc::Relationship* b = opc::find_relationship_by_id(second.relationships.relationships, second_id);
  if (a == nullptr || b == nullptr) return false;
  const bool external = opc::relationship_is_external(*a);
  if (a->rel_type != b->rel_type || external != opc::relationship_is_external(*b)) return false;
  auto extras = opc::relationship_extras_equal(first.relationships, first_id, second.relationships, second_id);
  if (!extras) return std::unexpected(PresentationError::package(extras.error()));
  if (!*extras) return false;
  if (external) return a->target == b->target;
  // Internal relationships other than images are never equal here, even with the same target. The
  // importer then goes on to its own check, which refuses such a resource with an error.
  if (a->rel_type != kImage) return false;

  const std::string first_image = opc::resolve_relationship_target(first.part, a->target);
  const std::string second_image = opc::resolve_relationship_target(second.part, b->target);
  // This check comes before the bytes are compared because first_bytes is dereferenced below
  // without a test. A bad first image is an error, while a missing second image merely means the
  // two differ.
  if (auto leaf = leaf_part_for_copy(first.package, first_image, "import table styles"); !leaf) {
    return std::unexpected(leaf.error());
  }
  const auto first_bytes = opc::part_bytes(first.package, first_image);
  const auto second_bytes = opc::part_bytes(second.package, second_image);
  if (!second_bytes || *first_bytes != *second_bytes) return false;
  if (opc::content_type_of(first.package.content_types, first_image) !=
      opc::content_type_of(second.package.content_types, second_image)) {
    return false;
  }
  const opc::RelationshipSet* first_set = opc::part_relationships(first.package, first_image);
  const opc::RelationshipSet* second_set = opc::part_relationships(second.package, second_image);
  // Both images without a relationship set are equal, and one with and one without differ. Two
  // sets are compared in their written form.
  if ((first_set == nullptr) != (second_set == nullptr)) return false;
  if (first_set == nullptr) return true;
  auto first_rels = opc::write_relationships(*first_set);
  if (!first_rels) return std::unexpected(PresentationError::package(first_rels.error()));
  auto second_rels = opc::write_relationships(*second_set);
  if (!second_rels) return std::unexpected(PresentationError::package(second_rels.error()));
  return *first_rels == *second_rels;
}

// Starts at the saved position and skips what has no mapping or is in leave_out_. Each Id given
// out joins leave_out_: if rId1 and rId2 both map to rId5, the first yields rId5 and the second is
// passed over.
std::optional<opc::Relationship> CarriedRelationships::next() {
  while (at_ < source_.size()) {
    const opc::Relationship& relationship = source_[at_++];
    auto mapped = ids_.find(relationship.id);
    if (mapped == ids_.end() || leave_out_.contains(mapped->second)) continue;
    const opc::Relationship* present = opc::find_relationship_by_id(destination_, mapped->second);
    if (present == nullptr) continue;  // the caller creates every mapped one first
    leave_out_.insert(mapped->second);
    opc::Relationship out = relationship;
    out.id = mapped->second;
    // The target comes from the destination's relationship, since the copied picture may have
    // another name and the reference is relative to another part. The other fields stay those of
    // the source.
    out.target = present->target;
    return out;
  }
  return std::nullopt;
}

Result<std::optional<std::string>> find_table_style_list_part(const opc::OpcPackage& package,
                                                              std::string_view presentation_part) {
  static constexpr std::string_view kTableStyles =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";
  const opc::RelationshipSet* set = opc::part_relationships(package, presentation_part);
  if (set == nullptr) return std::nullopt;
  const auto links = opc::relationships_of_type(set->relationships, kTableStyles);
  if (links.empty()) return std::nullopt;
  if (links.size() > 1) {
    return std::unexpected(PresentationError(error_fields::DuplicateRelationships{
        std::string(presentation_part), std::string(kTableStyles), links.size()}));
  }
  if (opc::relationship_is_external(*links.front())) {
    return std::unexpected(PresentationError(
        error_fields::ExternalRelationship{std::string(presentation_part), links.front()->id}));
  }
  // The name is resolved but not looked up in the package; the importer reports a missing part
  // when it fetches the bytes.
  return opc::resolve_relationship_target(presentation_part, links.front()->target);
}

const dml::TableStyleEntry* find_table_style_ignore_case(std::span<const dml::TableStyleEntry> styles,
                                                        std::string_view id) {
  const std::string wanted = opc::ascii_uppercase(id);
  for (const auto& style : styles) {
    if (opc::ascii_uppercase(style.style_id) == wanted) return &style;
  }
  return nullptr;
}

std::set<std::string> upper_case_style_id_set(std::span<const dml::TableStyleEntry> styles) {
  std::set<std::string> out;
  for (const auto& style : styles) out.insert(opc::ascii_uppercase(style.style_id));
  return out;
}

std::optional<std::string> resolve_table_style_key(const std::optional<std::string>& key,
                                                   const dml::TableStyleListOutline& source) {
  if (key) {
    // The key is returned as the table wrote it, not as the list spells it, so callers must look
    // it up again ignoring case.
    if (find_table_style_ignore_case(source.styles, *key)) return *key;
    if (dml::find_builtin_table_style(*key)) return *key;
  }
  if (source.def && find_table_style_ignore_case(source.styles, *source.def)) return *source.def;
  // Restricted to tables without a key: a table naming an unknown style gets nothing even when
  // `def` is a built-in style, while a table naming none gets that `def`.
  if (!key && source.def && dml::find_builtin_table_style(*source.def)) return *source.def;
  return std::nullopt;
}

PresentationError missing_relationship_error(std::optional<std::string_view> part,
                                             std::string_view relationship_id) {
  return PresentationError(PresentationError::Value(error_fields::MissingRelationship{
      std::string(part.value_or("")), std::string(relationship_id)}));
}

PresentationError table_style_import_error(const xml::OxmlError& error) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation,
                                     "import table styles", xml::to_string(error));
}

}  // namespace quarn::core
