// Inserting new shapes into a shape tree: at the end of the level a group
// path names, with every group on the path refit around its members, and
// the text box an importer appends to a slide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "pml/shape_element.hh"
#include "xml/error.hh"

namespace quarn::core {

// InvalidShapeMutation `operation` carrying the XML error's display text.
[[nodiscard]] PresentationError invalid_shape_mutation_from_xml(const std::string& operation,
                                                                const xml::OxmlError& error);

// Appends `element` as the last member of the level `group_path` names
// (the tree's own level when empty), keeping trailing unmodelled children
// (a p:extLst) after it, and refits every group of the path from the
// deepest out. The caller has checked that every step names a group.
pml::ShapeElement& insert_shape_at_group_path(pml::GroupShape& tree, const IndexPath& group_path,
                                              pml::ShapeElement element);

// Recomputes a group's frame so it encloses its placed members again.
// `had_placed_member`: whether the group had a placed member before the
// change; only then is a rotated or flipped group's offset corrected so its
// old members stay where they were on the page.
void refit_group_transform(pml::GroupShape& group, bool had_placed_member);
// The same fit under the names grouping knows it by.
inline void fit_group_to_children(pml::GroupShape& group) { refit_group_transform(group, false); }
inline void fit_group_frame(pml::GroupShape& group, bool had_placed_member) {
  refit_group_transform(group, had_placed_member);
}

// Whether the element's own transform has an offset and an extent (a group
// also needs a member).
[[nodiscard]] bool shape_is_placed(const pml::ShapeElement& element);

// The first id from 2 upward the tree does not use.
[[nodiscard]] Result<uint32_t> allocate_shape_id(const pml::GroupShape& tree,
                                                 const std::string& operation);
// The same for the tree of `owner` in `p`, reading again only the children
// the ids last collected for the part do not hold (pml::collect_used_shape_ids).
[[nodiscard]] Result<uint32_t> allocate_shape_id(const Presentation& p, PartOwnerKind owner,
                                                 pml::GroupShape& tree, const std::string& operation);

// A new text box at the top level of a slide, on a copy that replaces `p`
// (committed) on success: the location of the new shape.
struct AppendedShape {
  PartOwnerKind owner;
  IndexPath path;
};
[[nodiscard]] Result<AppendedShape> append_shape_to_slide(Presentation& p, uint64_t slide, int64_t x,
                                                          int64_t y, int64_t cx, int64_t cy);

// Appends `element` (built by `build` from the new id) to the slide's own
// tree on a copy: nesting checked, connectors rerouted, the part proven to
// write, committed. The shared road of the importer's appends.
using BuildShape = std::function<Result<pml::ShapeElement>(uint32_t id)>;
[[nodiscard]] Result<AppendedShape> append_built_shape(Presentation& p, uint64_t slide,
                                                       const BuildShape& build);

}  // namespace quarn::core
