#pragma once
// The shape tree of a slide-type part as a model, and storing an edited one.

#include "pml/shape_element.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

// The tree the common slide data holds, read by the shape-tree reader.
[[nodiscard]] Result<GroupShape> read_shape_tree(const CommonSlideData& common);

// Replaces the held tree with `tree` as the shape-tree writer writes it
// (root form, declaring its own prefixes); on failure nothing changes.
[[nodiscard]] Result<void> store_shape_tree(CommonSlideData& common, const GroupShape& tree);

}  // namespace quarn::pml
