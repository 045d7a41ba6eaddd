// The relationships an owner part's XML refers to, and dropping those an
// edit left unused together with the parts nobody reaches any more.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/prune.hh"
#include "dml/text_body_model.hh"
#include "opc/relationships.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

using RelationshipIdSet = std::set<std::string>;

// Whether a relationship of this type belongs to the XML that references
// it, so that replacing that XML may leave it unused: image, chart and
// hyperlink relationships, and any type ending in "/audio", "/video",
// "/oleObject" or "/diagramData".
[[nodiscard]] bool owned_relationship_type(std::string_view type);

// Every relationship id the owner's part XML names (any attribute in the
// relationships namespace), as its model writes it now.
[[nodiscard]] Result<RelationshipIdSet> owned_image_references(const Presentation& p,
                                                               PartOwnerKind owner);

// The relationship ids `shape`, a child of `tree`, names; nothing when that
// cannot be told. Only those can fall out of use when it goes: most removed
// shapes name none, and a picture's image is mostly named by others too.
[[nodiscard]] std::optional<RelationshipIdSet> relationships_named(const pml::GroupShape& tree,
                                                                   const pml::ShapeElement& shape);

// Deletes every relationship named in `before` and not in `after`; the
// targets of the internal ones become candidates. Never fails.
void drop_orphaned_relationships(opc::RelationshipSet& set, const RelationshipIdSet& before,
                                 const RelationshipIdSet& after, std::string_view owner_part,
                                 std::set<std::string>& candidates);

// The relationship ids the hyperlinks of a text body's runs, breaks,
// fields and paragraph ends name, and the pictures its paragraphs' bullets
// show: what an edit replacing its text may leave unused.
[[nodiscard]] RelationshipIdSet text_hyperlink_ids(const dml::TextBody& body);

// After an edit of the owner's text: drops the relationships of `before`
// that the owner's part XML no longer names, and the parts nobody reaches
// any more.
[[nodiscard]] Result<void> drop_relationships_text_left(Presentation& working, PartOwnerKind owner,
                                                        const RelationshipIdSet& before);

// Drops the owner's internal image relationships that `before` named and
// the part's XML no longer does, prunes the parts they left unreached, and
// rebuilds the media index. Other relationships are never touched.
[[nodiscard]] Result<void> prune_unused_image_relationships(Presentation& p, PartOwnerKind owner,
                                                            const RelationshipIdSet& before);
inline Result<void> prune_orphaned_images(Presentation& p, PartOwnerKind owner,
                                          const RelationshipIdSet& before) {
  return prune_unused_image_relationships(p, owner, before);
}

// After an edit dropped relationships: the candidates nobody reaches leave
// the package and the media index is built again from it.
void prune_and_reindex(Presentation& p, const std::set<std::string>& candidates);
// The same, the reference test through the caller's hint.
void prune_and_reindex(Presentation& p, const std::set<std::string>& candidates, const ReachHint& hint);

}  // namespace quarn::core
