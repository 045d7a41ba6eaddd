#pragma once
// Instantiating a source notes master's shape tree in an imported notes
// slide's tree: corresponding placeholders lend what they lack, other
// shapes are copied with free ids, root metadata is carried where it does
// not conflict. Every change that would alter meaning is refused.

#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// On failure `notes` is unchanged; `source` is only read.
[[nodiscard]] Result<void> import_notes_master_tree(GroupShape& notes, const GroupShape& source);

}  // namespace quarn::pml
