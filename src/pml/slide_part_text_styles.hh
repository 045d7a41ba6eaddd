#pragma once
// Giving a master's text styles the properties of the list style read
// under them (slide import that keeps the source formatting).

#include "pml/slide_part.hh"

namespace quarn::pml {

// Merges `inherited`, the style read under a master's other style, into
// that style; a master without p:txStyles gains them, each with all of
// `inherited`. On failure the master keeps its old styles.
[[nodiscard]] Result<void> merge_master_text_styles(MasterPart& master,
                                                    const dml::TextListStyle& inherited);

}  // namespace quarn::pml
