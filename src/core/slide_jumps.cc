/*
 * Finds the relationships through which a part jumps to slides and, for an imported part, disarms
 * the jumps that have nowhere to land. A jump is dropped when its target is neither the owning
 * slide nor in the slide map. Its hyperlink tags stay in the XML with an empty id and an action
 * that does nothing, and its relationship is removed. Relationships that are kept come back with
 * their targets unchanged, so pointing them at destination names is left to the caller.
 */
#include "core/slide_jumps.hh"

#include <algorithm>
#include <set>
#include <vector>

#include "core/content_types.hh"
#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "opc/relationships_edit.hh"
#include "opc/part_name.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kSlideJumpsDrawingMlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kNoAction = "ppaction://noaction";
// The leading space is needed because the text is inserted directly behind the last attribute or
// the tag name.
constexpr std::string_view kInsertedAction = " action=\"ppaction://noaction\"";

// One replacement in the payload, in byte offsets with `end` exclusive. Equal offsets make an
// insertion, empty `bytes` a deletion.
struct Splice {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string bytes;
};

bool is_hyperlink_name(std::string_view local) {
  return local == "hlinkClick" || local == "hlinkHover" || local == "hlinkMouseOver";
}

// Goes by namespace and not by prefix, so any prefix bound to the relationships namespace counts.
// A name without a colon can be turned down at once, since an unprefixed attribute is in no
// namespace.
bool is_relationship_id(const xml::NamespaceScope& scope, std::string_view name) {
  if (xml::local_name(name) != "id" || name.find(':') == std::string_view::npos) return false;
  auto uri = xml::resolve_attribute_namespace(scope, name);
  return uri && *uri == xml::kRelationshipsNamespace;
}

// The splices that neutralise one hyperlink tag whose id is dropped, or
// none when the tag is no hyperlink or keeps its target.
xml::Result<void> scan_tag(std::string_view payload, const xml::StartTag& tag,
                           const xml::NamespaceScope& scope, const std::set<std::string, std::less<>>& dropped,
                           std::vector<Splice>& out) {
  const std::string_view name = tag.name();
  auto ns = xml::resolve_element_namespace(scope, name);
  if (!ns || *ns != kSlideJumpsDrawingMlNs || !is_hyperlink_name(xml::local_name(name))) return {};
  struct Found {
    xml::Attribute attribute;
    bool relationship = false;
  };
  // Attributes are collected first and edited after the whole tag is read, because the action may
  // stand before the id that decides whether the tag is touched.
  std::vector<Found> attributes;
  std::optional<std::string> id;
  bool has_action = false;
  std::string scratch;
  xml::Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(xml::OxmlError(a.error()));
    if (!*a) break;
    const xml::Attribute& at = **a;
    const bool relationship = is_relationship_id(scope, at.name);
    if (relationship) {
      auto value = xml::decode_attribute(at.raw_value, scratch, xml::XmlVersion::k10, at.value_offset);
      if (!value) return std::unexpected(xml::OxmlError(value.error()));
      // Two attributes with different prefixes can both resolve to the relationships namespace,
      // and then there is no single target. This fails even if neither id is to be dropped.
      if (id) return std::unexpected(xml::invalid_value_error("ambiguous imported hyperlink target"));
      id = std::string(*value);
    }
    if (at.name == "action") has_action = true;
    if (relationship || at.name == "action") attributes.push_back({at, relationship});
  }
  if (!id || !dropped.contains(*id)) return {};
  const uint64_t content_start = tag.offset + 1;
  // The insertion point below subtracts 2 or 1 from the text length, so text too short for its own
  // brackets has to be ruled out first.
  if (tag.text.size() < (tag.empty ? 3u : 2u)) {
    return std::unexpected(xml::invalid_value_error("invalid hyperlink source span"));
  }
  for (const Found& found : attributes) {
    const uint64_t start = tag.offset + found.attribute.value_pos;
    const uint64_t end = start + found.attribute.raw_value.size();
    if (start < content_start) return std::unexpected(xml::invalid_value_error("invalid hyperlink attribute span"));
    // The length test comes first so that `substr` is not called with a start beyond the payload.
    // Comparing the bytes confirms that the attribute's position fits this payload before anything
    // is overwritten.
    if (end > payload.size() || payload.substr(start, end - start) != found.attribute.raw_value) {
      return std::unexpected(xml::invalid_value_error("hyperlink attribute source mismatch"));
    }
    // The id attribute stays in place with an empty value, while an existing action has its value
    // replaced.
    out.push_back({start, end, found.relationship ? std::string() : std::string(kNoAction)});
  }
  if (!has_action) {
    // The position is just before the closing bracket, or before the slash of an empty tag. An
    // empty tag of 27 bytes at offset 100 gets the action at 100 + 27 - 2 = 125.
    const uint64_t at = tag.offset + tag.text.size() - (tag.empty ? 2 : 1);
    out.push_back({at, at, std::string(kInsertedAction)});
  }
  return {};
}

// Gathers the splices of all tags against the unchanged payload before applying any. The scope
// stack follows the elements, so a prefix is resolved as declared at the tag in question.
xml::Result<std::string> neutralise_hyperlinks(std::string_view payload,
                                               const std::set<std::string, std::less<>>& dropped) {
  std::vector<Splice> splices;
  xml::Reader reader(payload);
  xml::NamespaceStack scopes;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(xml::OxmlError(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      scopes.pop();
      continue;
    }
    if (!ev->is_element()) continue;
    const xml::StartTag tag = ev->tag();
    auto scope = scopes.enter(tag, ev->kind == xml::EventKind::kEmpty);
    if (!scope) return std::unexpected(scope.error());
    if (auto scanned = scan_tag(payload, tag, *scope, dropped, splices); !scanned) {
      return std::unexpected(scanned.error());
    }
  }
  std::stable_sort(splices.begin(), splices.end(),
                   [](const Splice& a, const Splice& b) { return a.start < b.start; });
  std::string out(payload);
  // Applied from the back so that the offsets of earlier splices stay valid: a change of length at
  // 60 does not move a splice at 20.
  for (auto s = splices.rbegin(); s != splices.rend(); ++s) out.replace(s->start, s->end - s->start, s->bytes);
  return out;
}

}  // namespace

HyperlinkTarget internal_hyperlink_target(const opc::OpcPackage& package, std::string_view owner_part,
                                          std::string_view target) {
  HyperlinkTarget out;
  // The fragment keeps its hash sign: slide3.xml#x gives the path slide3.xml and the fragment #x.
  // A target that is only a fragment returns without a part, and so does one whose part the
  // package does not hold.
  const size_t hash = target.find('#');
  const std::string_view path = target.substr(0, hash);
  if (hash != std::string_view::npos) out.fragment = std::string(target.substr(hash));
  if (path.empty()) return out;
  std::string part = opc::resolve_relationship_target(owner_part, path);
  if (!opc::part_bytes(package, part)) return out;
  out.kind = opc::content_type_of(*package.content_types, part) == kSlideContentType ? HyperlinkTarget::Kind::kSlide
                                                                                    : HyperlinkTarget::Kind::kPart;
  out.part = std::move(part);
  return out;
}

std::optional<std::string> slide_jump_target(const opc::OpcPackage* package, std::string_view owner_part,
                                             const opc::Relationship& relationship) {
  // A slide relationship counts by its type alone, even if the target part is missing or no
  // package is given. A hyperlink needs the package, because the content type there shows whether
  // it reaches a slide.
  if (opc::relationship_is_external(relationship)) return std::nullopt;
  if (relationship.rel_type == rel_type::kSlide) return opc::resolve_relationship_target(owner_part, relationship.target);
  if (package == nullptr || relationship.rel_type != rel_type::kHyperlink) return std::nullopt;
  HyperlinkTarget link = internal_hyperlink_target(*package, owner_part, relationship.target);
  if (link.kind != HyperlinkTarget::Kind::kSlide) return std::nullopt;
  return std::move(link.part);
}

Result<RetargetedPart> retarget_imported_hyperlinks(const SlideImportContext& context,
                                                    std::string_view part_name,
                                                    const std::optional<std::string>& owner_slide,
                                                    std::string xml, opc::RelationshipSet relationships) {
  std::set<std::string, std::less<>> dropped;
  const opc::OpcPackage* source = context.source != nullptr ? &context.source->package : nullptr;
  for (const opc::Relationship& r : relationships.relationships) {
    const std::optional<std::string> jump = slide_jump_target(source, part_name, r);
    if (!jump) continue;
    const std::string& target = *jump;
    // A jump back to the owning slide is kept without consulting the map. Without a slide map, all
    // other jumps are dropped.
    if (owner_slide && target == *owner_slide) continue;
    if (context.slide_map != nullptr && context.slide_map->contains(target)) continue;
    dropped.insert(r.id);
    if (context.diagnostics != nullptr) {
      context.diagnostics->push_back("source slide " + std::to_string(context.source_slide_index) + " owner " +
                                     std::string(part_name) + " relationship " + r.id + " target " + target +
                                     ": dropped unmapped slide jump");
    }
  }
  if (dropped.empty()) return RetargetedPart{std::move(xml), std::move(relationships)};

  auto rewritten = neutralise_hyperlinks(xml, dropped);
  if (!rewritten) return std::unexpected(malformed_part_error_from_xml(part_name, rewritten.error()));
  auto old_references = xml::referenced_relationship_ids(xml);
  if (!old_references) return std::unexpected(malformed_part_error_from_xml(part_name, old_references.error()));
  auto new_references = xml::referenced_relationship_ids(*rewritten);
  if (!new_references) return std::unexpected(malformed_part_error_from_xml(part_name, new_references.error()));
  const std::set<std::string, std::less<>> before(old_references->begin(), old_references->end());
  const std::set<std::string, std::less<>> after(new_references->begin(), new_references->end());
  // Only hyperlink tags were emptied, so a dropped id still referenced is used by something else.
  // Removing its relationship would leave that reference pointing at nothing, hence the refusal.
  for (const std::string& id : dropped) {
    if (after.contains(id)) {
      return std::unexpected(PresentationError::mutation(
          PresentationErrorCode::kInvalidPresentationMutation, "import slide",
          std::string(part_name) + " names the slide relationship " + id +
              " outside a hyperlink, which is not carried"));
    }
  }
  std::vector<opc::Relationship> kept;
  for (const opc::Relationship& r : relationships.relationships) {
    // Say rId1 is still referenced, rId2 was dropped and rId3 was never referenced by the XML.
    // rId1 stays because `after` holds it and rId3 because it is in neither `dropped` nor
    // `before`; rId2 goes.
    if (after.contains(r.id) || (!dropped.contains(r.id) && !before.contains(r.id))) kept.push_back(r);
  }
  auto set = opc::replace_relationship_list(relationships, std::move(kept), {});
  if (!set) return std::unexpected(PresentationError::package(std::move(set.error())));
  return RetargetedPart{std::move(*rewritten), std::move(*set)};
}

}  // namespace quarn::core
