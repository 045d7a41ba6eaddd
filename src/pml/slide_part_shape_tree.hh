#pragma once
// The shape tree of a slide-type part as a model, and storing an edited one.

#include <cstdint>
#include <memory>

#include "pml/shape_element.hh"
#include "pml/shape_id.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

// The tree the common slide data holds, shared with the model (parsed on
// first use, see ShapeTreeSource). For reading.
[[nodiscard]] Result<std::shared_ptr<const GroupShape>> shared_shape_tree(
    const CommonSlideData& common);

// An editable copy of the held tree, to change and store back.
[[nodiscard]] Result<GroupShape> read_shape_tree(const CommonSlideData& common);

// Editable copies read_shape_tree has made since the process started; tests
// read it to see that a search copies only the trees it changes.
[[nodiscard]] std::uint64_t shape_tree_copies_made();

// Replaces the held tree with `tree` as the shape-tree writer writes it
// (root form, declaring its own prefixes); on failure nothing changes. The
// parsed tree is dropped and read again from the new bytes on next use:
// those bytes, not the model given here, are what the part holds.
[[nodiscard]] Result<void> store_shape_tree(CommonSlideData& common, const GroupShape& tree);

// As store_shape_tree, but `tree` stays held as the parsed tree instead of
// being read again from the bytes on next use. For edits, whose trees are
// written by our writer from a model that reads back equal; a whole tree
// made elsewhere goes through store_shape_tree. Each root child whose
// record the tree last stored, or the tree read, holds keeps the bytes it
// had there (shape_tree_text).
[[nodiscard]] Result<void> store_edited_shape_tree(CommonSlideData& common, GroupShape tree);

// `tree` as shape_tree_to_xml writes it, with the bytes of each child whose
// record it shares with the tree last stored here (or, in a part not
// written since it was read, with the tree read) copied from those. Its
// children's records become shared read-only, as a store makes them; in a
// part not written since it was read, the text is kept as a draft that the
// next store copies unchanged children from.
[[nodiscard]] Result<std::string> shape_tree_text(const CommonSlideData& common, GroupShape& tree);

// The shape ids in use in `tree`, a tree of `common`'s part, read from its
// text as shape_tree_text makes it (see collect_used_shape_ids).
[[nodiscard]] UsedShapeIds collect_used_shape_ids(const CommonSlideData& common, GroupShape& tree);

}  // namespace quarn::pml
