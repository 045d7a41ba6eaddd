// Rebasing handles onto their owners' current places, and resolving owner
// paths against a model. Resolution never raises: a path that leads nowhere
// is absent, and the caller raises its own error ("shape index out of
// range", "cell index out of range").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "dml/table.hh"
#include "pml/shape_element.hh"
#include "py/error.hh"
#include "py/handle.hh"
#include "py/ledger.hh"

namespace quarn::py {

// The handle's identity with its path grafted onto its owner's current
// path; none when the owner is gone or the handle belongs to another
// document. Identities without a binding, or bound to no owner, come back
// unchanged.
[[nodiscard]] std::optional<HandleIdentity> build_owner_path(const core::Presentation& model,
                                                             const DocumentLedger& ledger,
                                                             const HandleIdentity& identity);

// The first Slide, Layout or Master segment; IndexError "shape part owner
// is missing" without one.
[[nodiscard]] PyResult<core::PartOwnerKind> owner_path_root(const OwnerPath& path);
// The index of the first Slide segment; IndexError "slide index is missing".
[[nodiscard]] PyResult<uint64_t> owner_path_slide_index(const OwnerPath& path);
// The values of every Shape segment, in path order.
[[nodiscard]] std::vector<uint64_t> path_shape_indices(const OwnerPath& path);

// A shape reached by read resolution, with the parsed tree that holds it.
using ResolvedShape = core::ResolvedShape;

// Read resolution: through groups and through alternate contents that
// hold shapes.
[[nodiscard]] std::optional<ResolvedShape> resolve_owner_path(const core::Presentation& model,
                                                              const OwnerPath& path);

// Edit resolution: groups only, alternate contents are not descended. The
// result points into `trees`, the session of the transaction's clone.
[[nodiscard]] std::optional<core::ValidatedShapePath> resolve_owner_path_mut(
    core::ShapeTreeSession& trees, const OwnerPath& path);

// Edit resolution on the live model for an edit made in place (groups
// only, as above): the owner's part model is unshared (a layout or master
// marked modified) and its held shape tree is changed where it lies, to be
// written into the part's bytes once, at the next build. Null when the path
// does not resolve; nothing is touched then.
[[nodiscard]] pml::ShapeElement* live_shape_mut(core::Presentation& model, const OwnerPath& path);
// The shape live_shape_mut would take, read without taking it: for the
// checks an in-place edit makes before it changes anything.
[[nodiscard]] std::optional<ResolvedShape> resolve_owner_path_for_edit(const core::Presentation& model,
                                                                       const OwnerPath& path);
// The cell of a path (its first Row and last Column) in the table of the
// frame the path reaches, taken for writing as live_shape_mut takes the
// frame; null, with nothing touched, when there is no such cell.
[[nodiscard]] dml::TableCell* live_table_cell_mut(core::Presentation& model, const OwnerPath& path);
// The cell live_table_cell_mut would take, read without taking it; valid
// until the model changes.
[[nodiscard]] const dml::TableCell* table_cell_for_edit(const core::Presentation& model,
                                                        const OwnerPath& path);

// A cell reached by read resolution, with the tree that holds it.
struct ResolvedCell {
  ResolvedShape frame;
  const dml::TableCell* cell = nullptr;
  uint64_t row = 0;
  uint64_t column = 0;
};

// The cell a live handle addresses: the first Row and the last Column of
// its own path, in the table its rebased path reaches.
[[nodiscard]] std::optional<ResolvedCell> resolve_table_cell(const core::Presentation& model,
                                                             const DocumentLedger& ledger,
                                                             const HandleIdentity& identity);

struct TableCellMut {
  core::ValidatedShapePath frame;
  uint64_t row = 0;
  uint64_t column = 0;
};

[[nodiscard]] std::optional<TableCellMut> resolve_table_cell_mut(core::ShapeTreeSession& trees,
                                                                 const OwnerPath& path);
// The cell of a checked frame, for writing; null when the frame holds no
// table or the cell is gone.
[[nodiscard]] dml::TableCell* table_cell_mut(TableCellMut& cell);

// The text body an owner record's path reaches: a shape's (autoshapes
// only) or, for a site in a cell, the cell's. Absent when any step fails.
struct ResolvedTextBody {
  ResolvedShape holder;
  const dml::TextBody* body = nullptr;
};
[[nodiscard]] std::optional<ResolvedTextBody> resolve_text_body(const core::Presentation& model,
                                                                const OwnerPath& path,
                                                                const TextSite& site);
// As resolve_text_body, for reading what a text frame shows: a cell written
// without a text body (the schema allows it) gives the empty body its first
// write makes, one empty paragraph.
[[nodiscard]] std::optional<ResolvedTextBody> resolve_shown_text_body(const core::Presentation& model,
                                                                      const OwnerPath& path,
                                                                      const TextSite& site);

}  // namespace quarn::py
