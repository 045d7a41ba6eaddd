/*
 * Edits the XML of a relationships part by byte ranges and returns the set parsed from the edited
 * text. Both entry points read the input twice, once as a relationship list and once as a map of
 * element and attribute spans. The spans give the edits, and the old list with the change applied
 * gives the list to expect. The edited text is then parsed again and refused unless it yields that
 * list. No state is kept between calls.
 */
#include "core/relationship_splice.hh"

#include <algorithm>
#include <set>
#include <vector>

#include "core/package_relations.hh"
#include "opc/relationships_edit.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kRetarget = "import relationships";
constexpr const char* kSplice = "layout relationship";

PresentationError relationship_splice_refused(const char* operation, const char* reason) {
  return PresentationError::shape_mutation(operation, reason);
}

Result<opc::RelationshipSet> read_set(std::string_view xml) {
  auto set = opc::parse_relationships_part(xml);
  // Failures of the opc reader become package errors, while refusals of a requested change go
  // through relationship_splice_refused.
  if (!set) return std::unexpected(PresentationError::package(std::move(set.error())));
  return std::move(*set);
}

Result<opc::RelationshipsSpanMap> read_spans(std::string_view xml) {
  auto map = opc::read_relationships_span_map(xml);
  if (!map) return std::unexpected(PresentationError::package(std::move(map.error())));
  return std::move(*map);
}

// Used for text that lands between the quotes of an attribute; a raw ampersand in a Target would
// make the edited part malformed.
std::string escaped(std::string_view text) {
  std::string out;
  xml::append_escaped_entities(out, text);
  return out;
}

// The edited XML read back; it must list exactly `expected`.
Result<opc::RelationshipSet> checked(std::string_view edited,
                                     const opc::RelationshipList& expected,
                                     const char* operation, const char* reason) {
  auto set = read_set(edited);
  if (!set) return set;
  if (set->relationships != expected) return std::unexpected(relationship_splice_refused(operation, reason));
  return set;
}

}  // namespace

Result<opc::RelationshipSet> retarget_relationships(std::string_view xml,
                                                    const RetargetMap& targets) {
  auto old = read_set(xml);
  if (!old) return old;
  auto map = read_spans(xml);
  if (!map) return std::unexpected(std::move(map.error()));
  std::vector<opc::RelationshipsEdit> edits;
  // Serves two checks: a second element with an Id already in here is refused, and its final size
  // shows whether every target was found.
  std::set<std::string, std::less<>> met;
  for (const opc::SpannedElement& element : map->elements) {
    const opc::SpannedAttribute* id = opc::attribute_named(element, "Id");
    if (id == nullptr) continue;
    auto wanted = targets.find(id->value);
    if (wanted == targets.end()) continue;
    const opc::SpannedAttribute* target = opc::attribute_named(element, "Target");
    if (target == nullptr) return std::unexpected(relationship_splice_refused(kRetarget, "owned Target is absent"));
    if (!met.insert(id->value).second) {
      return std::unexpected(relationship_splice_refused(kRetarget, "duplicate selected relationship"));
    }
    // The edit covers only the span of the Target value. The spans count from the start of the
    // unedited xml, so the edits are collected first and applied in one call.
    edits.push_back({target->value_span.start, target->value_span.end, escaped(wanted->second)});
  }
  // The set holds only Ids that are keys of targets, each once, so equal sizes prove that all were
  // found. With three targets and two met, the call is refused.
  if (met.size() != targets.size()) {
    return std::unexpected(relationship_splice_refused(kRetarget, "selected qualified relationship is absent"));
  }
  auto edited = opc::apply_relationships_edits(xml, std::move(edits));
  if (!edited) return std::unexpected(PresentationError::package(std::move(edited.error())));
  std::vector<opc::Relationship> expected = old->relationships.values();
  for (opc::Relationship& r : expected) {
    // The expected list takes the new target unescaped, because parsing the edited text is to undo
    // the escaping.
    if (auto wanted = targets.find(r.id); wanted != targets.end()) r.target = wanted->second;
  }
  return checked(*edited, expected, kRetarget, "retarget changed unrelated relationship facts");
}

Result<opc::RelationshipSet> splice_layout_relationship(std::string_view xml,
                                                        const opc::Relationship& relationship,
                                                        SpliceMode mode) {
  auto old = read_set(xml);
  if (!old) return old;
  const bool owned_type = relationship.rel_type == rel_type::kSlideLayout ||
                          relationship.rel_type == rel_type::kSlideMaster;
  const bool listed =
      opc::find_relationship_by_id(old->relationships, relationship.id) != nullptr;
  // Adding needs an Id that is not listed yet, and removing needs one that is. For kRemove with an
  // unlisted Id, false differs from true and the call is refused.
  if (!owned_type || opc::relationship_is_external(relationship) ||
      listed != (mode == SpliceMode::kRemove)) {
    return std::unexpected(relationship_splice_refused(kSplice, "selected ownership does not match source"));
  }
  auto map = read_spans(xml);
  if (!map) return std::unexpected(std::move(map.error()));
  // An empty root has no end tag to insert before, and an edit there would
  // have to rewrite the root itself.
  if (map->root_self_closing) return std::unexpected(relationship_splice_refused(kSplice, "unsupported relationship root"));

  opc::RelationshipList expected;
  opc::RelationshipsEdit edit;
  if (mode == SpliceMode::kRemove) {
    const opc::SpannedElement* found = nullptr;
    for (const opc::SpannedElement& element : map->elements) {
      const opc::SpannedAttribute* id = opc::attribute_named(element, "Id");
      if (id != nullptr && id->value == relationship.id) found = &element;
    }
    if (found == nullptr) {
      return std::unexpected(relationship_splice_refused(kSplice, "selected qualified relationship is absent"));
    }
    // An empty replacement over the whole element span deletes the element and leaves the white
    // space around it.
    edit = {found->span.start, found->span.end, ""};
    expected = old->relationships;
    expected.erase_if([&](const opc::Relationship& r) { return r.id == relationship.id; });
  } else {
    // The element declares the namespace itself, so it belongs to it even when the root binds that
    // namespace to a prefix. No TargetMode is written, as external relationships were refused
    // above.
    std::string element =
        "<Relationship xmlns=\"" + std::string(opc::kRelationshipsNamespace) + "\" Id=\"" +
        escaped(relationship.id) + "\" Type=\"" + escaped(relationship.rel_type) +
        "\" Target=\"" + escaped(relationship.target) + "\"/>";
    // Equal start and end make this a pure insertion, placed just before the root's end tag.
    edit = {map->root_end_tag_start, map->root_end_tag_start, std::move(element)};
    expected = old->relationships;
    expected.push_back(relationship);
  }
  auto edited = opc::apply_relationships_edits(xml, {std::move(edit)});
  if (!edited) return std::unexpected(PresentationError::package(std::move(edited.error())));
  return checked(*edited, expected, kSplice, "source splice changed unrelated relationships");
}

}  // namespace quarn::core
