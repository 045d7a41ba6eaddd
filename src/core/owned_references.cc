/*
 * Works out which relationship ids an owner part's XML still names and removes the ones an edit
 * left behind. Callers collect a set of ids before editing, change the model, then hand that old
 * set to drop_relationships_text_left or prune_unused_image_relationships. Both write the owner's
 * XML again and compare, so the edit must already be in the record. Targets of removed internal
 * relationships become candidates for pruning, and the media index is renewed last, from the
 * package as pruned.
 */
#include "core/owned_references.hh"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/connectors.hh"
#include "core/media_index.hh"
#include "core/prune.hh"
#include "core/media_index_update.hh"
#include "core/shape_path.hh"
#include "dml/text_paragraph_properties.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "pml/shape_tree.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kOwnedReferencesImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

}  // namespace

// The first three names must be the whole remainder after the base, so a type ending in
// "chartUserShapes" does not match "chart". The tails below are compared at the end only and so
// match under any other base too.
bool owned_relationship_type(std::string_view type) {
  constexpr std::string_view kBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  if (type.starts_with(kBase)) {
    const std::string_view last = type.substr(kBase.size());
    if (last == "image" || last == "chart" || last == "hyperlink") return true;
  }
  for (std::string_view tail : {"/audio", "/video", "/oleObject", "/diagramData"}) {
    if (type.ends_with(tail)) return true;
  }
  return false;
}

// A failed write or scan is returned as an error, since an empty set would make every earlier id
// look unused.
Result<RelationshipIdSet> owned_image_references(const Presentation& p, PartOwnerKind owner) {
  auto written = owner_part_xml(p, owner);
  if (!written) return std::unexpected(std::move(written.error()));
  auto ids = xml::referenced_relationship_ids(*written);
  if (!ids) {
    return std::unexpected(PresentationError::shape_mutation("owned image references", xml::to_string(ids.error())));
  }
  return RelationshipIdSet(ids->begin(), ids->end());
}

void drop_orphaned_relationships(opc::RelationshipSet& set, const RelationshipIdSet& before,
                                 const RelationshipIdSet& after, std::string_view owner_part,
                                 std::set<std::string>& candidates) {
  set.relationships.erase_if([&](const opc::Relationship& rel) {
    // With `before` {rId2, rId3} and `after` {rId3}, rId2 is erased and rId3 stays; an rId7 found
    // in neither set stays as well.
    if (!before.contains(rel.id) || after.contains(rel.id)) return false;
    if (!opc::relationship_is_external(rel)) {
      // The target is relative to the owner part, so it is resolved to a part name here. Two
      // relationships to one part give a single candidate.
      candidates.insert(opc::resolve_relationship_target(owner_part, rel.target));
    }
    return true;
  });
}

RelationshipIdSet text_hyperlink_ids(const dml::TextBody& body) {
  RelationshipIdSet ids;
  auto note = [&](const dml::OptionalBox<dml::TextCharacterProperties>& properties) {
    if (!properties) return;
    for (const auto* link : {&properties->hlink_click, &properties->hlink_mouse_over}) {
      if (*link && (*link)->relationship_id) ids.insert(*(*link)->relationship_id);
    }
  };
  for (const dml::TextParagraph& paragraph : body.paragraphs) {
    for (const dml::TextRunElement& element : paragraph.run_elements) {
      if (const auto* run = std::get_if<dml::TextRun>(&element)) {
        note(run->properties);
      } else if (const auto* line_break = std::get_if<dml::TextLineBreak>(&element)) {
        note(line_break->properties);
      } else if (const auto* field = std::get_if<dml::BoxedField>(&element)) {
        note((*field)->properties);
      }
    }
    note(paragraph.end_paragraph_properties);
    // A picture bullet's image goes with the paragraph that shows it.
    if (paragraph.properties) {
      if (auto embed = dml::preserved_picture_bullet_embed(paragraph.properties->children); embed && !embed->empty()) {
        ids.insert(std::move(*embed));
      }
    }
  }
  return ids;
}

// Writes a temporary group holding a copy of this one shape, so ids named by its siblings stay out
// of the result. No value means the ids are unknown, which differs from an empty set, where the
// shape names none.
std::optional<RelationshipIdSet> relationships_named(const pml::GroupShape& tree, const pml::ShapeElement& shape) {
  pml::GroupShape alone;
  alone.attributes = tree.attributes;
  alone.children.push_back(shape);
  auto text = pml::shape_tree_to_xml(alone);
  if (!text) return std::nullopt;
  auto ids = xml::referenced_relationship_ids(*text);
  if (!ids) return std::nullopt;
  return RelationshipIdSet(ids->begin(), ids->end());
}

Result<void> drop_relationships_text_left(Presentation& working, PartOwnerKind owner,
                                          const RelationshipIdSet& before) {
  if (before.empty()) return {};
  auto name = owner_part_name(working, owner);
  if (!name) return std::unexpected(std::move(name.error()));
  opc::RelationshipSet* relationships = opc::part_relationships_mut(working.package, *name);
  if (relationships == nullptr) return {};
  auto after = owned_image_references(working, owner);
  if (!after) return std::unexpected(std::move(after.error()));
  // When everything is still named, the pruning and the index update are skipped.
  if (std::ranges::all_of(before, [&](const std::string& id) { return after->contains(id); })) return {};
  std::set<std::string> candidates;
  drop_orphaned_relationships(*relationships, before, *after, *name, candidates);
  prune_and_reindex(working, candidates);
  return {};
}

namespace {

// The media index after the pruning.
void reindex(Presentation& p) {
  // The last commit's index is that of its baseline: only the parts
  // changed since need looking at.
  if (p.committed && p.baseline) {
    // Compared after the pruning, so the list reflects what the pruning did to the package.
    const std::vector<std::string> changed = changed_part_names(p.package, *p.baseline);
    // Starts from the committed index rather than the current p.media, because `changed` is
    // measured against the baseline.
    p.media = update_media_index(*p.committed->media, p.package, changed);
    remember_media_update(p.media.share(), p.committed->media.share(), p.package, changed);
  } else {
    p.media = build_media_index(p.package);
  }
}

}  // namespace

void prune_and_reindex(Presentation& p, const std::set<std::string>& candidates) {
  prune_unreferenced_parts(p.package, candidates);
  reindex(p);
}

void prune_and_reindex(Presentation& p, const std::set<std::string>& candidates, const ReachHint& hint) {
  prune_unreferenced_parts(p.package, candidates, hint);
  reindex(p);
}

Result<void> prune_unused_image_relationships(Presentation& p, PartOwnerKind owner,
                                              const RelationshipIdSet& before) {
  auto name = owner_part_name(p, owner);
  if (!name) return std::unexpected(std::move(name.error()));
  auto now = owned_image_references(p, owner);
  if (!now) return std::unexpected(std::move(now.error()));
  // This comes after the owner was written, so a write error is reported even when `before` is
  // empty.
  if (before.empty() || opc::part_relationships(p.package, *name) == nullptr) return {};
  const opc::RelationshipSet& current = *opc::part_relationships(p.package, *name);
  RelationshipIdSet dropped;
  for (const opc::Relationship& rel : current.relationships) {
    if (before.contains(rel.id) && rel.rel_type == kOwnedReferencesImageType && !opc::relationship_is_external(rel) &&
        !now->contains(rel.id)) {
      // Ids are gathered first because the set cannot be erased from while this loop walks it.
      dropped.insert(rel.id);
    }
  }
  if (dropped.empty()) return {};
  std::set<std::string> candidates;
  // The empty `after` set makes every id in `dropped` go, and nothing else.
  drop_orphaned_relationships(*opc::part_relationships_mut(p.package, *name), dropped, {}, *name, candidates);
  prune_and_reindex(p, candidates);
  return {};
}

}  // namespace quarn::core
